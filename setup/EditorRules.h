// The editor's decisions that need no window: scheme names, selections after a removal, the
// texts of the mapping list, chords taken from a hot-key control. Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KeyChord.h"
#include "SchemeIndexFormat.h"

enum class NameVerdict {
  kAccepted,
  kEmpty,        // "名称不可为空"
  kNotFileName,  // "名称含有不能用于文件名的字符"
  kReserved,     // a device name that Windows reserves
};

// A scheme name becomes a file name in the scheme folder, never a path or a device: it may not
// hold \ / : * ? " < > | or a control character (kNotFileName), and its part before the first
// full stop may not be a reserved device name (kReserved: CON, PRN, AUX, NUL, COM0-COM9,
// LPT0-LPT9, COM and LPT with the superscripts ¹ ² ³, any case).
NameVerdict CheckSchemeName(const std::wstring& name);

// The file name of a scheme name: ".kbs" appended unless the name already ends in exactly
// ".kbs" (case-sensitive, so "abc.KBS" gives "abc.KBS.kbs").
std::string SchemeFileName(const std::string& name);

// The entry to select after entry `removed` of a list went and `countAfter` entries are left:
// the one that moved into its place, else the new last one, else -1 (none).
int SelectionAfterRemoval(int removed, int countAfter);

// Where "↑" (up) or "↓" moves the selected entry of a list of `count`, or -1 when it stays
// (no selection, or already at that end).
int MoveDestination(int selected, int count, bool up);

// A chord the user entered in a hot-key control: only Shift, Ctrl and Alt are kept, so the
// control's extended-key flag (0x08) never reaches a stored chord that the keyboard hook,
// which builds its word from those three alone, could then never match.
KeyChord ChordFromHotKeyControl(std::uint16_t value);

// A chord's text in the editor's lists: KeyChordToText, except that the keys whose layout
// character is a control character, which no list can show, are named (Backspace, Tab, Esc)
// or, for any other such key, left to the modifier prefix.
DisplayText ChordDisplayText(std::uint16_t vk, std::uint16_t modifiers, KeyLayoutChar layout);

// The value that shows a stored chord in a hot-key control: its key and modifier bytes, with
// the control's extended-key flag (0x08) added for the keys that need it to be named as the
// user knows them (the arrows, Home, End, Page Up, Page Down, Insert, Delete and the like).
std::uint16_t HotKeyValueToShow(KeyChord chord);

// The mapping list's "到" column: each target's text, in order, joined by ", ".
DisplayText TargetsText(const std::vector<std::uint32_t>& targets, KeyLayoutChar layout);

// Keys that a hot-key control cannot hold, so the mapping dialog's pre-filter enters them
// itself when one of its hot-key controls has the focus: Enter and Space with any modifiers,
// Backspace and Delete likewise, Tab only with Ctrl or Alt (Tab and Shift+Tab move the focus on
// and back, as everywhere in a dialog; the key list offers Tab), Esc only with a modifier (Esc
// alone still cancels the dialog).
bool PreFilterEntersKey(std::uint16_t vk, ModifierFlags modifiers);

// The kinds of target the mapping dialog offers: chords replayed in order, a key that the
// source key acts as while held, a text, a chord tapped and a key held, a program run or an
// address opened.
enum class TargetKind { kChords, kHeld, kText, kTapHold, kLaunch };
TargetKind MappingTargetKind(const KeyMapping& mapping);

// A key of the mapping dialog's key list: the keys a hot-key control cannot take (Caps Lock, a
// modifier alone, of either or of one hand, the Windows keys, the media keys, Tab, which moves
// the focus on) and a few more that are held as others.
struct ListedKey {
  std::uint16_t vk;
  const wchar_t* name;
};
const std::vector<ListedKey>& KeyListEntries();

// A key's name alone: the key list's name, else its chord text.
DisplayText KeyDisplayName(std::uint16_t vk, KeyLayoutChar layout);

// The mapping list's "从" column: the chord pressed, the marks of held remaps and texts taken
// off, keys of the key list by their names; both steps of two ("Ctrl+K, Ctrl+C").
DisplayText SourceText(const KeyMapping& mapping, KeyLayoutChar layout);

// The mapping list's "到" column: the targets' chords (TargetsText); a held remap's key and
// heldSuffix ("Ctrl (按住)"); a text in straight quotation marks, each line end as ↵, cut after 40
// characters with "…"; a key tapped or held as the chord tapped and the key held ("Esc / Ctrl
// (按住)").
DisplayText MappingTargetsText(const KeyMapping& mapping, KeyLayoutChar layout,
                               const DisplayText& heldSuffix);
// The same whole, for the list's tooltip: a text uncut, with its line ends as line breaks.
DisplayText MappingTargetsWholeText(const KeyMapping& mapping, KeyLayoutChar layout,
                                    const DisplayText& heldSuffix);

// Code units in straight quotation marks, as the list shows a text or a command: cut after 40
// with "…" and each line end as ↵, or whole with its line ends as line breaks.
DisplayText QuotedUnits(const std::u16string& units, bool whole);

// A chord mapping without targets: its chord passes through as if it were not mapped.
bool MappingPassesThrough(const KeyMapping& mapping);

// A text as a multi-line edit shows it (line ends as CR LF) and back (each CR LF, CR or LF one
// line feed). One wide character per UTF-16 code unit.
std::wstring TextForEdit(const std::u16string& units);
std::u16string TextFromEdit(const std::wstring& text);

enum class MappingEditVerdict {
  kAccepted,
  kNoSourceKey,            // 无效按键
  kHeldSourceModifiers,    // a held remap's source is one key alone
  kHeldSourceToggles,      // Number Lock, Scroll Lock
  kNoHeldKey,              // no key to act as
  kTextEmpty,
  kTextTooLong,            // more than 1,000 UTF-16 code units
  kNoTapChord,             // a key tapped or held without the chord tapped
  kTapTimeOutOfRange,      // not 50 to 1,000 ms
  kStepKey,                // a step of two ends with Shift, Ctrl, Alt or a Windows key
  kCommandEmpty,           // a run with no command line (blanks only)
  kAddressEmpty,           // an open with no address
  kCommandTooLong,         // more than 1,000 UTF-16 code units
};

// What the mapping dialog's OK makes of its fields: for kChords the source and chords as they
// are, for kHeld the source key and heldVk marked as a held remap, for kText the source chord
// and the text's units marked as a text, for kTapHold the source key, tap, heldVk and tapMs
// (0: the default) marked as a key tapped or held; kChords with a second step (its vk not 0)
// makes a mapping of two steps, the source first. The description is the caller's. False (with
// why) when the fields make no such mapping; mapping is then left as it was.
MappingEditVerdict BuildEditedMapping(TargetKind kind, KeyChord source,
                                      const std::vector<std::uint32_t>& chords,
                                      std::uint16_t heldVk, const std::u16string& text,
                                      KeyMapping& mapping, KeyChord tap = {},
                                      std::uint16_t tapMs = 0, KeyChord second = {});

// What the main dialog last opened or saved for the current scheme: unsaved changes are told
// against it.
struct SchemeSnapshot {
  std::string applicationPath;  // ANSI, as stored
  std::vector<KeyMapping> mappings;
};

// Whether the current scheme has changes not yet saved: the path field's text or the mapping
// list differs from the snapshot. pathField is the field's ANSI form; pathLossy tells that some
// character of it has none, which no stored path can equal. The order of the mappings counts,
// as it is the order of the file.
bool SchemeHasChanges(const SchemeSnapshot& saved, const std::string& pathField, bool pathLossy,
                      const std::vector<KeyMapping>& mappings);

// Whether OK of the mapping dialog is to add the target control's chord to the targets first:
// the control holds a key, and it is not the chord that "+" last added (0: none yet). Values are
// hot-key control values; the extended-key flag is not part of the chord.
bool TargetChordPending(std::uint16_t controlValue, std::uint16_t lastAddedValue);

// The name of the object that one running editor per scheme folder holds: the folder's full
// path, case-folded by the caller, hashed, so that any length of path and any character fits
// an object name (a backslash would stand for a namespace there).
std::wstring EditorInstanceName(const std::wstring& foldedFolderPath);

// Another scheme of the folder that names the same program as a scheme does, and which of them
// all is in force.
struct ProgramRivals {
  std::string applicationPath;      // the program, as the scheme in force names it
  std::string inForce;              // file name of the scheme in force (may be the scheme's own)
  std::vector<std::string> others;  // file names of the others, the scheme's own left out
};
// records: the folder's schemes as the index holds them (expanded), with the scheme's own record
// as it is, or is about to be, saved; file names are the record paths past folderLength bytes.
// False when no other scheme names the program of schemePath.
bool FindProgramRivals(const std::vector<IndexRecord>& records, const std::string& schemePath,
                       std::size_t folderLength, ProgramRivals& rivals);

// The file name of a path that the Open dialog gave: what follows its last \ or / (the whole
// path when it has neither).
std::wstring PathFileName(const std::wstring& path);

// A text with %1 ... %9 replaced by the arguments (a missing one by nothing); %% is a percent.
std::wstring FillText(std::wstring_view pattern, const std::vector<std::wstring>& args);
