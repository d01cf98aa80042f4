// The scheme document's messages to the user: a box without owner window, caption "Error".
// Win32.
#pragma once

// "文件版本不同，无法继续读取"
inline constexpr wchar_t kTextVersionDiffers[] =
    L"\u6587\u4ef6\u7248\u672c\u4e0d\u540c\uff0c\u65e0\u6cd5\u7ee7\u7eed\u8bfb\u53d6";
// "方案文件已损坏，无法读取"
inline constexpr wchar_t kTextSchemeDamaged[] =
    L"\u65b9\u6848\u6587\u4ef6\u5df2\u635f\u574f\uff0c\u65e0\u6cd5\u8bfb\u53d6";
// "存在同名方案"
inline constexpr wchar_t kTextSchemeExists[] = L"\u5b58\u5728\u540c\u540d\u65b9\u6848";
inline constexpr wchar_t kSchemeErrorCaption[] = L"Error";

using SchemeErrorReporter = void (*)(const wchar_t* text);

// The real box: MessageBoxW without owner, caption "Error", a single OK button.
void ShowSchemeErrorBox(const wchar_t* text);

// Replaces the reporter (tests record the texts instead of showing modal boxes); null restores
// the real box. Answers the previous one.
SchemeErrorReporter SetSchemeErrorReporter(SchemeErrorReporter reporter);

void ReportSchemeError(const wchar_t* text);
