// The scheme index's comparison, sorting, search over file images and path expansion.
#include "SchemeIndexFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Reduces a comparison result to -1, 0 or 1, so a case can state the order of two texts without
// fixing how large the returned number is.
int Sign(int v) {
  return (v > 0) - (v < 0);
}

// Builds a record from two texts that must fit their fields. The record starts zeroed, so the
// bytes behind each text are defined before the record is encoded or compared. The checks are
// EXPECT, not ASSERT, because a fatal assertion returns without a value and would not compile in a
// function that returns one.
IndexRecord Record(const std::string& app, const std::string& scheme) {
  IndexRecord r{};
  EXPECT_TRUE(SetField(r.applicationPath, app));
  EXPECT_TRUE(SetField(r.schemePath, scheme));
  return r;
}

// Overwrites the record count in the first four bytes, lowest byte first, and leaves the records
// alone, so a test can make the count disagree with the data. The image must hold at least four
// bytes. Going through the unsigned type makes negative counts plain bit patterns: -1 becomes FF
// FF FF FF, and 4 becomes 04 00 00 00.
void SetCount(std::vector<std::uint8_t>& image, std::int32_t n) {
  const auto u = static_cast<std::uint32_t>(n);
  for (int i = 0; i < 4; ++i) image[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::string Find(const std::vector<std::uint8_t>& image, const std::string& app) {
  char out[kIndexFieldSize];
  // The buffer starts without any terminator, so the text returned below ends in the right place
  // only if the search wrote one itself.
  std::memset(out, 'x', sizeof out);
  if (!FindInIndexImage(image.data(), image.size(), app, out)) return "<none>";
  return out;
}

TEST(IndexComparison, FoldsOnlyCapitalsComparesUnsignedAndShorterFirst) {
  struct Case {
    std::string a, b;
    // Expected sign of comparing a with b: -1 when a sorts first, 0 when the index treats both as
    // the same path.
    int sign;
  };
  const std::vector<Case> cases = {
      {"C:\\Tools\\Edit.exe", "c:\\tools\\EDIT.EXE", 0},
      {"abc", "ABD", -1},
      {"abc", "ab", 1},
      {"", "a", -1},
      {"", "", 0},
      // Only A-Z fold: the bytes just outside that range keep their place ('[' 0x5B stays
      // below '{' 0x7B, '@' 0x40 below '`' 0x60).
      {"[", "{", -1},
      {"@", "`", -1},
      // Capitals fold down, not small letters up: '_' (0x5F) sorts below both 'a' and 'A'.
      {"_", "a", -1},
      {"_", "A", -1},
      {"Z", "z", 0},
      // Bytes compare unsigned: 0xC4 sorts after every ASCII letter.
      {"\xC4", "z", 1},
      {"a\x80", "a\x7F", 1},
      // Accented capitals are not folded.
      {"\xC0", "\xE0", -1},
      // A double-byte trail byte in A..Z is folded like any other byte.
      {"\x81"
       "A",
       "\x81"
       "a",
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareIndexText(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // Swapping the arguments must turn the sign round. Sorting and binary search both depend on
    // this, and a comparison that treated the two sides differently could pass the first check
    // alone.
    EXPECT_EQ(Sign(CompareIndexText(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(IndexFields, TextStopsAtTerminatorOrFieldEnd) {
  char field[kIndexFieldSize];
  std::memset(field, 'q', sizeof field);
  // With no terminator anywhere, the text is the whole field and reading stops at its end.
  EXPECT_EQ(FieldText(field).size(), kIndexFieldSize);
  field[3] = '\0';
  EXPECT_EQ(FieldText(field), "qqq");

  // The longest accepted text is one byte shorter than the field, which leaves room for the
  // terminator: 259 bytes in a field of 260.
  EXPECT_TRUE(SetField(field, std::string(kIndexMaxText, 'a')));
  EXPECT_EQ(FieldText(field).size(), kIndexMaxText);
  // A text as long as the field is refused, not cut, and the check after it finds the earlier text
  // still whole. A shortened path would name a different file.
  EXPECT_FALSE(SetField(field, std::string(kIndexFieldSize, 'b')));
  EXPECT_EQ(FieldText(field), std::string(kIndexMaxText, 'a')) << "a refused text changes nothing";
}

TEST(IndexSort, OrdersByApplicationPathUnderTheIndexComparison) {
  std::vector<IndexRecord> records = {Record("c:\\b.exe", "1"), Record("", "2"),
                                      Record("C:\\A.exe", "3"), Record("\xE4.exe", "4"),
                                      Record("c:\\a.exe", "5")};
  SortIndexRecords(records);
  std::vector<std::string> apps;
  for (const auto& r : records) apps.emplace_back(FieldText(r.applicationPath));
  ASSERT_EQ(apps.size(), 5u);
  EXPECT_EQ(apps[0], "");
  // Records "3" and "5" hold the same path in different case, so they tie. Positions 1 and 2 are
  // checked with the index comparison, which accepts either spelling; which of the two comes first
  // is the subject of a later test.
  EXPECT_EQ(CompareIndexText(apps[1], "c:\\a.exe"), 0);
  EXPECT_EQ(CompareIndexText(apps[2], "c:\\a.exe"), 0);
  EXPECT_EQ(apps[3], "c:\\b.exe");
  // The byte 0xE4 counts as 228 and so sorts behind the letters. Read as a signed char it would be
  // negative and land in front of them.
  EXPECT_EQ(apps[4], "\xE4.exe");
}

// Stores the numbers 0, 3, 6 up to 108 and asks for each of them and for the number after it. The
// second kind, 1, 4, 7 up to 109, is never a multiple of 3, so these searches must end without a
// match although close neighbours exist.
TEST(IndexSearch, FindsEveryRecordIgnoringCaseAndNothingElse) {
  std::vector<IndexRecord> records;
  for (int i = 0; i < 37; ++i) {
    records.push_back(Record("C:\\App" + std::to_string(i * 3) + ".exe", "s" + std::to_string(i)));
  }
  // The records were added in number order, which is not text order: "App12.exe" sorts before
  // "App3.exe" because '1' is below '3'. A binary search over the unsorted list could miss records
  // that are there.
  SortIndexRecords(records);
  const auto image = EncodeIndex(records);
  // An image is a four-byte count followed by records of fixed size, with no padding or trailer.
  ASSERT_EQ(image.size(), 4 + 37 * kIndexRecordSize);
  for (int i = 0; i < 37; ++i) {
    EXPECT_EQ(Find(image, "c:\\APP" + std::to_string(i * 3) + ".EXE"), "s" + std::to_string(i));
    EXPECT_EQ(Find(image, "c:\\app" + std::to_string(i * 3 + 1) + ".exe"), "<none>");
  }
  // A path that is merely the beginning of a stored one is no match; the lengths have to agree
  // too.
  EXPECT_EQ(Find(image, "C:\\App0.ex"), "<none>");
}

TEST(IndexSearch, TheEmptyPathOfUnreadableSchemeFilesMatchesNothing) {
  std::vector<IndexRecord> records = {Record("", "unreadable.kbs"), Record("a.exe", "sa")};
  EXPECT_EQ(Find(EncodeIndex(records), ""), "<none>");
  EXPECT_EQ(Find(EncodeIndex(records), "a.exe"), "sa");
}

TEST(IndexSearch, TwoSchemesForOneApplicationAlwaysAnswerTheFirstSchemeFile) {
  // Whatever order the folder listed them in, the sorted index answers the scheme file whose
  // path comes first: in the index comparison, then (for paths equal but for case) the bytes.
  std::vector<IndexRecord> records = {Record("C:\\x\\a.exe", "s\\b.kbs"),
                                      Record("b.exe", "s\\x.kbs"),
                                      Record("c:\\X\\A.EXE", "s\\a.kbs"),
                                      Record("C:\\X\\a.exe", "s\\A.kbs")};
  // next_permutation runs through every order only when it starts from the lowest one, so the list
  // is first sorted by the same byte comparison that the loop uses. The four scheme paths differ,
  // which gives 4! = 24 orders.
  std::sort(records.begin(), records.end(), [](const IndexRecord& a, const IndexRecord& b) {
    return std::string_view(a.schemePath) < std::string_view(b.schemePath);
  });
  do {
    // Sorts a copy. Sorting the list itself would undo the current permutation and upset the
    // sequence the loop steps through.
    std::vector<IndexRecord> listed = records;
    SortIndexRecords(listed);
    // Three of the records name the searched application. "s\A.kbs" and "s\a.kbs" both come before
    // "s\b.kbs" and tie under the index comparison, so the bytes decide: 'A' is 0x41, 'a' is 0x61,
    // and the capital wins.
    EXPECT_EQ(Find(EncodeIndex(listed), "c:\\x\\a.exe"), "s\\A.kbs");
  } while (std::next_permutation(records.begin(), records.end(),
                                 [](const IndexRecord& a, const IndexRecord& b) {
                                   return std::string_view(a.schemePath) <
                                          std::string_view(b.schemePath);
                                 }));
  // An index whose equal records stand in another order (an older writer's): the first in it.
  const std::vector<IndexRecord> unsortedTies = {Record("a.exe", "second"), Record("A.exe", "first"),
                                                 Record("b.exe", "x")};
  // No record holds this full path, so the answer comes from the file name, which ties with the
  // first two records. The search must settle on the leftmost of equal records, not on whichever
  // one it happens to hit.
  EXPECT_EQ(Find(EncodeIndex(unsortedTies), "C:\\A.EXE"), "second");
}

// Couples the scheme found with the form of record that matched, so that one comparison checks
// both. The stream operator lets a failed check print them in readable form.
struct Answer {
  std::string scheme;
  IndexMatch match;
  friend bool operator==(const Answer&, const Answer&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << a.scheme << " (" << IndexMatchText(a.match) << ")";
  }
};

// Like Find, but also reports which form matched. Without a lead-byte predicate every byte of the
// program path is taken as a character of its own.
Answer Look(const std::vector<std::uint8_t>& image, const std::string& program,
            LeadBytePredicate isLeadByte = nullptr) {
  char out[kIndexFieldSize];
  std::memset(out, 'x', sizeof out);
  // Starts at a value that would be wrong after a failed search, so the check below notices a
  // search that returns false without setting the match to kNone.
  IndexMatch match = IndexMatch::kProgramName;
  if (!FindInIndexImage(image.data(), image.size(), program, out, &match, isLeadByte)) {
    EXPECT_EQ(match, IndexMatch::kNone) << program;
    return {"<none>", match};
  }
  return {out, match};
}

// Tells whether a byte begins a two-byte GBK character. The parameter is unsigned so that bytes
// from 0x80 up compare as 128 to 255; 0x95, for instance, lies in the range, while the 0x5C that
// follows it in the test names does not.
bool GbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

TEST(IndexSearch, FullPathBeatsProgramNameBeatsEveryProgram) {
  std::vector<IndexRecord> records = {
      Record("", "unreadable.kbs"),
      Record("*", "every.kbs"),
      Record("notepad.exe", "notepad-anywhere.kbs"),
      Record("C:\\Tools\\notepad.exe", "notepad-tools.kbs"),
      Record("Tools\\notepad.exe", "relative.kbs"),
      Record("pad.exe", "pad.kbs"),
      Record("D:\\Portable\\Edit.exe", "edit-portable.kbs"),
      Record("calc.exe", "calc-excluded.kbs"),  // a scheme without mappings
      Record("\x95\x5C.exe", "gbk-name.kbs"),  // a name whose second byte is 0x5C
  };
  // A damaged record among them: both fields without a terminator.
  IndexRecord damaged;
  // Such a field reads as 260 times 'z', so this record can be found by a program text of exactly
  // that length. The text has no separator and counts as a program name, and the scheme path comes
  // back cut to 259 bytes to make room for the terminator.
  std::memset(&damaged, 'z', sizeof damaged);
  records.push_back(damaged);
  SortIndexRecords(records);
  const auto image = EncodeIndex(records);
  using M = IndexMatch;
  const struct {
    std::string program;
    Answer answer;
  } cases[] = {
      {"C:\\Tools\\notepad.exe", {"notepad-tools.kbs", M::kFullPath}},
      {"c:\\TOOLS\\NOTEPAD.EXE", {"notepad-tools.kbs", M::kFullPath}},
      {"C:\\Windows\\System32\\notepad.exe", {"notepad-anywhere.kbs", M::kProgramName}},
      // Neither the relative record nor the tail "pad.exe" answers for a longer path.
      {"D:\\Tools\\NotePad.EXE", {"notepad-anywhere.kbs", M::kProgramName}},
      {"C:\\Apps\\mynotepad.exe", {"every.kbs", M::kEveryProgram}},
      {"C:\\Apps\\pad.exe", {"pad.kbs", M::kProgramName}},
      {"Z:/home/user/notepad.exe", {"notepad-anywhere.kbs", M::kProgramName}},
      {"C:notepad.exe", {"notepad-anywhere.kbs", M::kProgramName}},
      // An empty scheme by name keeps its program out of the scheme for every program.
      {"C:\\Windows\\calc.exe", {"calc-excluded.kbs", M::kProgramName}},
      {"D:\\Portable\\edit.exe", {"edit-portable.kbs", M::kFullPath}},
      {"E:\\Portable\\edit.exe", {"every.kbs", M::kEveryProgram}},
      {"D:\\Portable\\edit.ex", {"every.kbs", M::kEveryProgram}},
      // A file name alone (as typed to the scheme tool) is looked up as a name.
      {"NOTEPAD.EXE", {"notepad-anywhere.kbs", M::kProgramName}},
      {"*", {"every.kbs", M::kEveryProgram}},
      {std::string(kIndexFieldSize, 'z'), {std::string(kIndexMaxText, 'z'), M::kProgramName}},
      {"", {"<none>", M::kNone}},
  };
  // Each program is tried as a full path, then by its file name, then against "*".
  // "D:\Portable\edit.exe" stops at the first form, "C:\Apps\pad.exe" at the second, and
  // "E:\Portable\edit.exe" reaches the third because the only record for that name is tied to
  // another drive.
  for (const auto& c : cases) EXPECT_EQ(Look(image, c.program), c.answer) << c.program;

  // The second byte of a double-byte character is no separator.
  EXPECT_EQ(Look(image, "C:\\Apps\\\x95\x5C.exe", GbkLeadByte),
            (Answer{"gbk-name.kbs", M::kProgramName}));
  // Here 0x5C is taken for a backslash, so the file name shrinks to ".exe". No record has that
  // name and the search falls through to "*".
  EXPECT_EQ(Look(image, "C:\\Apps\\\x95\x5C.exe"), (Answer{"every.kbs", M::kEveryProgram}))
      << "without the code page, the byte 0x5C ends a folder name";

  const auto onlyEvery = EncodeIndex(std::vector<IndexRecord>{Record("*", "every.kbs")});
  EXPECT_EQ(Look(onlyEvery, "C:\\a.exe"), (Answer{"every.kbs", M::kEveryProgram}));
  EXPECT_EQ(Look(onlyEvery, "a.exe"), (Answer{"every.kbs", M::kEveryProgram}));
  // An empty program path gets no answer even from the record for every program.
  EXPECT_EQ(Look(onlyEvery, ""), (Answer{"<none>", M::kNone}));
  // Leaves out "*" but has records on both sides of its place: '!' (0x21) sorts below '*' (0x2A)
  // and 'C' above it. The search must check the record it lands on and not accept the neighbour.
  std::vector<IndexRecord> noEvery = {Record("", "u.kbs"), Record("!.exe", "bang.kbs"),
                                      Record("C:\\x\\a.exe", "a.kbs")};
  SortIndexRecords(noEvery);
  EXPECT_EQ(Look(EncodeIndex(noEvery), "C:\\x\\b.exe"), (Answer{"<none>", M::kNone}));
}

// The counts sit on and around 8 and 16, where a search that reads records in small groups would
// be most likely to go wrong, with 0 and 40 as the ends.
TEST(IndexSearch, TheRecordForEveryProgramIsFoundBehindAnyNumberOfRecordsBeforeIt) {
  // Empty paths of unreadable files and paths starting with a byte below '*' sort before it,
  // more of them than the few records read first.
  for (int before : {0, 1, 7, 8, 9, 15, 16, 17, 40}) {
    std::vector<IndexRecord> records;
    for (int i = 0; i < before; ++i) {
      // Odd numbers give an empty path and even ones a path starting with '%' (0x25), which is
      // below '*' (0x2A). With 40 such records, 20 of each kind come first and "*" ends up at
      // index 40.
      records.push_back(Record(i % 2 ? "" : "%UNDEFINED" + std::to_string(i) + "%\\a.exe",
                               "before" + std::to_string(i) + ".kbs"));
    }
    records.push_back(Record("*", "every.kbs"));
    for (int i = 0; i < 20; ++i) records.push_back(Record("C:\\" + std::to_string(i) + ".exe", "s"));
    SortIndexRecords(records);
    EXPECT_EQ(Look(EncodeIndex(records), "C:\\x.exe"), (Answer{"every.kbs", IndexMatch::kEveryProgram}))
        << before;
  }
}

// Looks up programs through a read callback that counts its calls, first to bound the number of
// reads for each form of match, then once more for every read position with that read failing.
TEST(IndexSearch, ThreeBinarySearchesAtMostAndAFailedReadEndsTheLookUp) {
  std::vector<IndexRecord> records;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(100000 + i * 7);
    // Every third record is a bare file name, the others are full paths. So i = 0 gives
    // "app100000.exe", found by name from any folder, and i = 1 gives the full path with 100007
    // used in the first case. The numbers stay at six digits, up to 169993.
    records.push_back(Record(i % 3 ? "C:\\Apps\\" + n + "\\app" + n + ".exe" : "app" + n + ".exe",
                             "s" + n + ".kbs"));
  }
  records.push_back(Record("*", "every.kbs"));
  SortIndexRecords(records);
  const auto bytes = EncodeIndex(records);
  struct File {
    const std::vector<std::uint8_t>* bytes;
    int reads;
    int failAt;  // the read that fails (1 for the first), 0 for none
  };
  const IndexReadAt readAt = [](void* context, std::uint64_t offset, void* out, std::size_t n) {
    File& f = *static_cast<File*>(context);
    // The counter goes up before the comparison, so the first read is number 1 and a failAt of 0
    // matches no read.
    if (++f.reads == f.failAt) return false;
    // The offset is checked first, because the subtraction is unsigned and would wrap to a huge
    // number for an offset beyond the end, letting the copy run outside the bytes.
    if (offset > f.bytes->size() || n > f.bytes->size() - offset) return false;
    std::memcpy(out, f.bytes->data() + offset, n);
    return true;
  };
  // Per binary search over 10,001 records: at most 14 steps and the scheme path.
  const struct {
    const char* program;
    IndexMatch match;
    // The leading 1 is the read of the count. 14 steps suffice because 10,001 lies between 2^13 =
    // 8192 and 2^14 = 16384, and one more read fetches the scheme path, giving 15 per search. The
    // limits are therefore 16, 31 and 46 reads.
    int maxReads;
  } cases[] = {
      {"C:\\Apps\\100007\\app100007.exe", IndexMatch::kFullPath, 1 + 15},
      {"D:\\Elsewhere\\app100000.exe", IndexMatch::kProgramName, 1 + 2 * 15},
      {"D:\\Elsewhere\\other.exe", IndexMatch::kEveryProgram, 1 + 3 * 15},
  };
  for (const auto& c : cases) {
    File file{&bytes, 0, 0};
    char out[kIndexFieldSize];
    IndexMatch match = IndexMatch::kNone;
    ASSERT_TRUE(FindInIndex(bytes.size(), readAt, &file, c.program, out, &match)) << c.program;
    EXPECT_EQ(match, c.match) << c.program;
    EXPECT_LE(file.reads, c.maxReads) << c.program;
    // Whichever read fails, nothing is answered: not a weaker form, not stale bytes.
    const int reads = file.reads;
    // Runs over the number of reads the successful look-up took, so the count, each search step
    // and the scheme path all get their turn to fail.
    for (int failAt = 1; failAt <= reads; ++failAt) {
      File failing{&bytes, 0, failAt};
      std::memset(out, 'x', sizeof out);
      EXPECT_FALSE(FindInIndex(bytes.size(), readAt, &failing, c.program, out, &match))
          << c.program << ", read " << failAt << " failed";
      // On the first pass the variable still holds the form found by the successful look-up, so
      // this shows that a failed read resets it.
      EXPECT_EQ(match, IndexMatch::kNone);
    }
  }
}

// A program counts as beside the scheme folder when it lies directly in that folder's parent,
// compared without regard to case. Deeper folders, the scheme folder itself and the drive root
// above do not count, and neither do relative paths, although both would then share the same
// missing parent.
TEST(IndexPaths, TheProgramsBesideTheSchemeFolder) {
  const struct {
    const char* program;
    const char* schemeFolder;
    bool beside;
  } cases[] = {
      {"C:\\Tavrel\\TavrelSetup.exe", "C:\\Tavrel\\Schemes\\", true},
      {"c:\\TAVREL\\tavrelservice.exe", "C:\\Tavrel\\Schemes\\", true},
      {"C:\\Tavrel\\Tools\\x.exe", "C:\\Tavrel\\Schemes\\", false},
      {"C:\\Tavrel\\Schemes\\x.exe", "C:\\Tavrel\\Schemes\\", false},
      {"C:\\Other\\TavrelSetup.exe", "C:\\Tavrel\\Schemes\\", false},
      {"C:\\TavrelSetup.exe", "C:\\Tavrel\\Schemes\\", false},
      {"TavrelSetup.exe", "Schemes\\", false},
      {"C:\\Tavrel\\TavrelSetup.exe", "", false},
      {"C:\\\x95\x5C\\x.exe", "C:\\\x95\x5C\\Schemes\\", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBesideSchemeFolder(c.program, c.schemeFolder, GbkLeadByte), c.beside)
        << c.program << " / " << c.schemeFolder;
  }
}

// (A table of cases as the test above: alike in shape only.)
TEST(IndexPaths, FileNameAndFormOfAnApplicationPath) {
  // A separator anywhere makes the form a full path, even a lone drive colon or a trailing
  // backslash that leaves the file name empty. Only the exact text "*" stands for every program;
  // "**" is an ordinary name. A lead byte at the very end has no partner, and the scan must not
  // step over the end looking for one.
  const struct {
    const char* path;
    const char* name;
    IndexMatch form;
  } cases[] = {
      {"C:\\Windows\\notepad.exe", "notepad.exe", IndexMatch::kFullPath},
      {"notepad.exe", "notepad.exe", IndexMatch::kProgramName},
      {"*", "*", IndexMatch::kEveryProgram},
      {"**", "**", IndexMatch::kProgramName},
      {"", "", IndexMatch::kNone},
      {"C:notepad.exe", "notepad.exe", IndexMatch::kFullPath},
      {"/usr/bin/x", "x", IndexMatch::kFullPath},
      {"C:\\Tools\\", "", IndexMatch::kFullPath},
      {"%WINDIR%\\notepad.exe", "notepad.exe", IndexMatch::kFullPath},
      {"\x95\x5C.exe", "\x95\x5C.exe", IndexMatch::kProgramName},
      {"C:\\\x95\x5C", "\x95\x5C", IndexMatch::kFullPath},
      {"\x95", "\x95", IndexMatch::kProgramName},  // a lead byte at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgramFileName(c.path, GbkLeadByte), c.name) << c.path;
    EXPECT_EQ(ApplicationPathForm(c.path, GbkLeadByte), c.form) << c.path;
  }
}

TEST(IndexSearch, DamagedImagesAnswerNotFoundWithinTheirBytes) {
  std::vector<IndexRecord> records = {Record("a.exe", "sa"), Record("b.exe", "sb"),
                                      Record("c.exe", "sc")};
  const auto good = EncodeIndex(records);
  EXPECT_EQ(Find(good, "c.exe"), "sc");

  struct Case {
    const char* what;
    std::int32_t count;
    std::size_t size;  // bytes kept of the good image
  };
  const std::vector<Case> cases = {
      {"negative count", -1, good.size()},
      {"most negative count", INT32_MIN, good.size()},
      {"count beyond the file", 4, good.size()},
      {"huge count", INT32_MAX, good.size()},
      {"last record cut short", 3, good.size() - 1},
      {"count cut short", 3, 3},
      {"empty file", 0, 0},
      {"zero count", 0, good.size()},
  };
  for (const Case& c : cases) {
    // A heap copy of exactly the kept bytes, so a read past them is caught by the sanitizer.
    std::vector<std::uint8_t> image(good.begin(), good.begin() + c.size);
    // Images cut below four bytes have no room for a count, and writing one would run past the
    // vector.
    if (c.size >= 4) SetCount(image, c.count);
    image.shrink_to_fit();
    // The first record is asked for as well as the last. With the last record one byte short,
    // "a.exe" is still complete in the image, yet it must not be answered: a count that does not
    // fit the size rules out the whole image.
    EXPECT_EQ(Find(image, "a.exe"), "<none>") << c.what;
    EXPECT_EQ(Find(image, "c.exe"), "<none>") << c.what;
  }
  char out[kIndexFieldSize];
  // An image of no bytes may come with a null pointer, and the search must return before it reads
  // a count.
  EXPECT_FALSE(FindInIndexImage(nullptr, 0, "a.exe", out));
}

TEST(IndexSearch, UnterminatedFieldsAreReadWithinTheirField) {
  std::vector<std::uint8_t> image(4 + kIndexRecordSize, 'z');
  SetCount(image, 1);
  // Application path: 260 bytes 'z' without terminator; scheme path: 260 bytes 'z' too.
  const std::string app(kIndexFieldSize, 'z');
  char out[kIndexFieldSize];
  // ASSERT, because the buffer is not filled beforehand: after a failed search strlen would read
  // bytes nobody has set.
  ASSERT_TRUE(FindInIndexImage(image.data(), image.size(), app, out));
  EXPECT_EQ(std::strlen(out), kIndexMaxText) << "answer cut to the field, terminated";
}

// The environment of the expansion cases.
const std::map<std::string, std::string> kEnvironment = {
    {"WINDIR", "C:\\WINDOWS"},
    {"EMPTY", ""},
    {"LONG", std::string(250, 'L')},
    {"TOOLONG", std::string(300, 'T')},
};

// Finds names by exact bytes, which is why "%windir%" counts as undefined in the cases below. The
// return value separates a variable that is defined but empty, which expands to nothing, from one
// that does not exist, which leaves the path as it was.
bool Lookup(const std::string& name, std::string& value) {
  const auto it = kEnvironment.find(name);
  if (it == kEnvironment.end()) return false;
  value = it->second;
  return true;
}

// The limit applies to the finished text, not to the value alone. LONG has 250 bytes: with 9 more
// the result is 259 and just fits, with 10 it is 260 and the field keeps its original text,
// percent signs included.
TEST(IndexExpansion, ExpandsOnlyALeadingDefinedFittingVariable) {
  struct Case {
    std::string before;
    std::string after;  // the field afterwards; equal to before when left alone
  };
  const std::vector<Case> cases = {
      {"%WINDIR%\\notepad.exe", "C:\\WINDOWS\\notepad.exe"},
      {"%windir%\\notepad.exe", "%windir%\\notepad.exe"},  // the lookup decides case rules
      {"%WINDIR%", "C:\\WINDOWS"},
      {"%WINDIR%x%WINDIR%", "C:\\WINDOWSx%WINDIR%"},  // only the first pair
      {"%EMPTY%\\a.exe", "\\a.exe"},
      {"%WINDIR\\notepad.exe", "%WINDIR\\notepad.exe"},            // no second percent sign
      {"C:\\%WINDIR%\\notepad.exe", "C:\\%WINDIR%\\notepad.exe"},  // pair not at the start
      {"%%\\a.exe", "%%\\a.exe"},                                  // empty name
      {"%UNDEFINED%\\a.exe", "%UNDEFINED%\\a.exe"},                // not defined
      {"%TOOLONG%\\a.exe", "%TOOLONG%\\a.exe"},                    // value alone too long
      {"%LONG%" + std::string(9, 'r'), std::string(250, 'L') + std::string(9, 'r')},  // 259
      {"%LONG%" + std::string(10, 'r'), "%LONG%" + std::string(10, 'r')},  // 260: too long
      {"", ""},
      {"%", "%"},
  };
  for (const Case& c : cases) {
    char field[kIndexFieldSize];
    ASSERT_TRUE(SetField(field, c.before));
    const bool changed = ExpandApplicationPath(field, Lookup);
    EXPECT_EQ(FieldText(field), c.after) << c.before;
    // The expected return value is derived from the texts, which works because no case expands to
    // the text it started from.
    EXPECT_EQ(changed, c.after != c.before) << c.before;
  }
}

// The value of A itself looks like a variable that is defined, so a second pass would show as
// "no\x.exe".
TEST(IndexExpansion, ExpandedTextIsNotExpandedAgain) {
  const std::map<std::string, std::string> env = {{"A", "%B%"}, {"B", "no"}};
  char field[kIndexFieldSize];
  ASSERT_TRUE(SetField(field, "%A%\\x.exe"));
  EXPECT_TRUE(ExpandApplicationPath(field, [&](const std::string& n, std::string& v) {
    // at() throws for a name not in the map, so the test also fails if the percent signs are
    // handed over as part of the name.
    v = env.at(n);
    return true;
  }));
  EXPECT_EQ(FieldText(field), "%B%\\x.exe");
}

TEST(IndexExpansion, ImageIsResortedOnlyWhenSomethingChanged) {
  // Deliberately unsorted, so a re-sort shows.
  std::vector<IndexRecord> records = {
      Record("z.exe", "sz"), Record("%WINDIR%\\n.exe", "%WINDIR%\\n.kbs"), Record("a.exe", "sa")};
  auto image = EncodeIndex(records);
  // Expansion rewrites the image in place. Its size stays the same because each path remains
  // within its fixed field.
  ASSERT_TRUE(ExpandIndexImage(image.data(), image.size(), Lookup));
  // Skips the four-byte count, so that record n starts at n times the record size from here.
  const char* base = reinterpret_cast<const char*>(image.data() + 4);
  EXPECT_EQ(FieldText(base), "a.exe");
  EXPECT_EQ(FieldText(base + kIndexRecordSize), "C:\\WINDOWS\\n.exe");
  // The scheme path is the second field of a record, one field size behind its start. The record
  // moved as a unit, so the scheme still belongs to the application path checked above.
  EXPECT_EQ(FieldText(base + kIndexRecordSize + kIndexFieldSize), "%WINDIR%\\n.kbs")
      << "the scheme path is never expanded and travels with its record";
  EXPECT_EQ(FieldText(base + 2 * kIndexRecordSize), "z.exe");

  // "z.exe" stands before "a.exe", so a sort would change the bytes, and the one variable is
  // undefined, so nothing gives a reason to sort.
  std::vector<IndexRecord> plain = {Record("z.exe", "sz"), Record("a.exe", "sa"),
                                    Record("%UNDEFINED%\\q.exe", "sq")};
  auto untouched = EncodeIndex(plain);
  const auto before = untouched;
  EXPECT_FALSE(ExpandIndexImage(untouched.data(), untouched.size(), Lookup));
  EXPECT_EQ(untouched, before) << "nothing expanded: not re-sorted";

  auto damaged = EncodeIndex(records);
  // Claims four records where the image holds three. It does contain a variable that could be
  // expanded, so leaving it unchanged shows that the count is checked before any field is written.
  SetCount(damaged, 4);
  const auto damagedBefore = damaged;
  EXPECT_FALSE(ExpandIndexImage(damaged.data(), damaged.size(), Lookup));
  EXPECT_EQ(damaged, damagedBefore) << "a count beyond the file: left alone";
}

}  // namespace
