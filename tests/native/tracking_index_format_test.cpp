// The scheme index's comparison, sorting, search over file images and path expansion.
#include "SchemeIndexFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

int Sign(int v) {
  return (v > 0) - (v < 0);
}

IndexRecord Record(const std::string& app, const std::string& scheme) {
  IndexRecord r{};
  EXPECT_TRUE(SetField(r.applicationPath, app));
  EXPECT_TRUE(SetField(r.schemePath, scheme));
  return r;
}

void SetCount(std::vector<std::uint8_t>& image, std::int32_t n) {
  const auto u = static_cast<std::uint32_t>(n);
  for (int i = 0; i < 4; ++i) image[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::string Find(const std::vector<std::uint8_t>& image, const std::string& app) {
  char out[kIndexFieldSize];
  std::memset(out, 'x', sizeof out);
  if (!FindInIndexImage(image.data(), image.size(), app, out)) return "<none>";
  return out;
}

TEST(IndexComparison, FoldsOnlyCapitalsComparesUnsignedAndShorterFirst) {
  struct Case {
    std::string a, b;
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
    EXPECT_EQ(Sign(CompareIndexText(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(IndexFields, TextStopsAtTerminatorOrFieldEnd) {
  char field[kIndexFieldSize];
  std::memset(field, 'q', sizeof field);
  EXPECT_EQ(FieldText(field).size(), kIndexFieldSize);
  field[3] = '\0';
  EXPECT_EQ(FieldText(field), "qqq");

  EXPECT_TRUE(SetField(field, std::string(kIndexMaxText, 'a')));
  EXPECT_EQ(FieldText(field).size(), kIndexMaxText);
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
  EXPECT_EQ(CompareIndexText(apps[1], "c:\\a.exe"), 0);
  EXPECT_EQ(CompareIndexText(apps[2], "c:\\a.exe"), 0);
  EXPECT_EQ(apps[3], "c:\\b.exe");
  EXPECT_EQ(apps[4], "\xE4.exe");
}

TEST(IndexSearch, FindsEveryRecordIgnoringCaseAndNothingElse) {
  std::vector<IndexRecord> records;
  for (int i = 0; i < 37; ++i) {
    records.push_back(Record("C:\\App" + std::to_string(i * 3) + ".exe", "s" + std::to_string(i)));
  }
  SortIndexRecords(records);
  const auto image = EncodeIndex(records);
  ASSERT_EQ(image.size(), 4 + 37 * kIndexRecordSize);
  for (int i = 0; i < 37; ++i) {
    EXPECT_EQ(Find(image, "c:\\APP" + std::to_string(i * 3) + ".EXE"), "s" + std::to_string(i));
    EXPECT_EQ(Find(image, "c:\\app" + std::to_string(i * 3 + 1) + ".exe"), "<none>");
  }
  EXPECT_EQ(Find(image, "C:\\App0.ex"), "<none>");
}

TEST(IndexSearch, TheEmptyPathOfUnreadableSchemeFilesMatchesNothing) {
  std::vector<IndexRecord> records = {Record("", "unreadable.kbs"), Record("a.exe", "sa")};
  EXPECT_EQ(Find(EncodeIndex(records), ""), "<none>");
  EXPECT_EQ(Find(EncodeIndex(records), "a.exe"), "sa");
}

TEST(IndexSearch, TwoSchemesForOneApplicationFindOne) {
  std::vector<IndexRecord> records = {Record("a.exe", "one"), Record("b.exe", "x"),
                                      Record("A.EXE", "two")};
  SortIndexRecords(records);
  const std::string found = Find(EncodeIndex(records), "a.exe");
  EXPECT_TRUE(found == "one" || found == "two") << found;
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
    if (c.size >= 4) SetCount(image, c.count);
    image.shrink_to_fit();
    EXPECT_EQ(Find(image, "a.exe"), "<none>") << c.what;
    EXPECT_EQ(Find(image, "c.exe"), "<none>") << c.what;
  }
  char out[kIndexFieldSize];
  EXPECT_FALSE(FindInIndexImage(nullptr, 0, "a.exe", out));
}

TEST(IndexSearch, UnterminatedFieldsAreReadWithinTheirField) {
  std::vector<std::uint8_t> image(4 + kIndexRecordSize, 'z');
  SetCount(image, 1);
  // Application path: 260 bytes 'z' without terminator; scheme path: 260 bytes 'z' too.
  const std::string app(kIndexFieldSize, 'z');
  char out[kIndexFieldSize];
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

bool Lookup(const std::string& name, std::string& value) {
  const auto it = kEnvironment.find(name);
  if (it == kEnvironment.end()) return false;
  value = it->second;
  return true;
}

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
    EXPECT_EQ(changed, c.after != c.before) << c.before;
  }
}

TEST(IndexExpansion, ExpandedTextIsNotExpandedAgain) {
  const std::map<std::string, std::string> env = {{"A", "%B%"}, {"B", "no"}};
  char field[kIndexFieldSize];
  ASSERT_TRUE(SetField(field, "%A%\\x.exe"));
  EXPECT_TRUE(ExpandApplicationPath(field, [&](const std::string& n, std::string& v) {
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
  ASSERT_TRUE(ExpandIndexImage(image.data(), image.size(), Lookup));
  const char* base = reinterpret_cast<const char*>(image.data() + 4);
  EXPECT_EQ(FieldText(base), "a.exe");
  EXPECT_EQ(FieldText(base + kIndexRecordSize), "C:\\WINDOWS\\n.exe");
  EXPECT_EQ(FieldText(base + kIndexRecordSize + kIndexFieldSize), "%WINDIR%\\n.kbs")
      << "the scheme path is never expanded and travels with its record";
  EXPECT_EQ(FieldText(base + 2 * kIndexRecordSize), "z.exe");

  std::vector<IndexRecord> plain = {Record("z.exe", "sz"), Record("a.exe", "sa"),
                                    Record("%UNDEFINED%\\q.exe", "sq")};
  auto untouched = EncodeIndex(plain);
  const auto before = untouched;
  EXPECT_FALSE(ExpandIndexImage(untouched.data(), untouched.size(), Lookup));
  EXPECT_EQ(untouched, before) << "nothing expanded: not re-sorted";

  auto damaged = EncodeIndex(records);
  SetCount(damaged, 4);
  const auto damagedBefore = damaged;
  EXPECT_FALSE(ExpandIndexImage(damaged.data(), damaged.size(), Lookup));
  EXPECT_EQ(damaged, damagedBefore) << "a count beyond the file: left alone";
}

}  // namespace
