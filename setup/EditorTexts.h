// The editor's message texts, as UTF-16 escapes so that no source character set matters.
#pragma once

inline constexpr wchar_t kTextError[] = L"\u9519\u8bef";                       // 错误
inline constexpr wchar_t kTextGetSchemeFailed[] = L"GetScheme Failed";
inline constexpr wchar_t kTextSelectScheme[] = L"please select a scheme";
inline constexpr wchar_t kTextConfirmDeleteScheme[] = L"\u786e\u5b9a\u8981\u5220\u9664\u5417";  // 确定要删除吗
// 方案已修改，是否保存？
inline constexpr wchar_t kTextSchemeChanged[] =
    L"\u65b9\u6848\u5df2\u4fee\u6539\uff0c\u662f\u5426\u4fdd\u5b58\uff1f";
inline constexpr wchar_t kTextDeleteFailed[] = L"\u5220\u9664\u5931\u8d25";    // 删除失败
inline constexpr wchar_t kTextInvalidScheme[] = L"\u65e0\u6548scheme";         // 无效scheme
inline constexpr wchar_t kTextSelectItem[] = L"\u8bf7\u9009\u62e9\u4e00\u4e2a\u9879\u76ee";  // 请选择一个项目
inline constexpr wchar_t kTextConfirmDeleteMapping[] = L"\u786e\u5b9a\u5220\u9664\u5417\uff1f";  // 确定删除吗？
inline constexpr wchar_t kTextInvalidKey[] = L"\u65e0\u6548\u6309\u952e";      // 无效按键
inline constexpr wchar_t kTextSelectKey[] = L"\u8bf7\u9009\u62e9\u4e00\u4e2a\u6309\u952e";  // 请选择一个按键
inline constexpr wchar_t kTextNameEmpty[] = L"\u540d\u79f0\u4e0d\u53ef\u4e3a\u7a7a";  // 名称不可为空
// 名称含有不能用于文件名的字符
inline constexpr wchar_t kTextNameNotFileName[] =
    L"\u540d\u79f0\u542b\u6709\u4e0d\u80fd\u7528\u4e8e\u6587\u4ef6\u540d\u7684\u5b57\u7b26";
// 应用程序路径含有系统代码页不能表示的字符
inline constexpr wchar_t kTextPathNotAnsi[] =
    L"\u5e94\u7528\u7a0b\u5e8f\u8def\u5f84\u542b\u6709\u7cfb\u7edf\u4ee3\u7801\u9875"
    L"\u4e0d\u80fd\u8868\u793a\u7684\u5b57\u7b26";
// 说明含有系统代码页不能表示的字符
inline constexpr wchar_t kTextDescriptionNotAnsi[] =
    L"\u8bf4\u660e\u542b\u6709\u7cfb\u7edf\u4ee3\u7801\u9875\u4e0d\u80fd\u8868\u793a"
    L"\u7684\u5b57\u7b26";

// What a command was doing, for the file error box.
inline constexpr wchar_t kDoingRebuildIndex[] = L"\u91cd\u5efa\u65b9\u6848\u7d22\u5f15";  // 重建方案索引
inline constexpr wchar_t kDoingNewScheme[] = L"\u65b0\u5efa\u65b9\u6848";              // 新建方案
inline constexpr wchar_t kDoingSaveScheme[] = L"\u4fdd\u5b58\u65b9\u6848";             // 保存方案
inline constexpr wchar_t kDoingSaveSchemeAs[] = L"\u53e6\u5b58\u65b9\u6848";           // 另存方案
