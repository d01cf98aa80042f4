// tavrel-scheme: the commands on Linux and other POSIX systems, over copied scheme folders.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CodePageIconv.h"
#include "KeyboardManagerProfile.h"
#include "SchemeFormat.h"
#include "SchemeIndexFormat.h"
#include "SchemeTool.h"

namespace {

constexpr int kDefaultCodePage = 936;

std::string SystemError(int error) { return std::strerror(error); }

bool WriteAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

class PosixPlatform final : public ToolPlatform {
 public:
  const char* ProgramName() const override { return "tavrel-scheme"; }
  bool TakesCodePageOption() const override { return true; }
  // The locale's language of messages (LC_ALL, then LC_MESSAGES, then LANG), by language and
  // territory as Windows' display language counts it.
  UiLanguage UserLanguage() const override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      if (value && *value) return UiLanguageOfLocaleName(value);
    }
    return UiLanguage::kEnglish;
  }

  const CodePage* OpenCodePage(int number, std::string& error) override {
    if (number == 0) number = kDefaultCodePage;
    if (!codePage_.Open(number)) {
      error = "iconv has no converter for code page " + std::to_string(number);
      return nullptr;
    }
    number_ = number;
    return &codePage_;
  }

  // The lead bytes of the double-byte code pages of East Asia (as IsDBCSLeadByte knows them).
  LeadBytePredicate LeadBytes() const override {
    switch (number_) {
      case 932:
        return [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
      case 936:
      case 949:
      case 950:
        return [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
      default:
        return nullptr;
    }
  }

  // The command line is UTF-8 here; the index holds code-page bytes.
  bool ProgramPath(const std::string& argument, const CodePage& codePage, std::string& path,
                   std::string& error) override {
    if (codePage.FromUtf8(argument, path)) return true;
    error = "the path cannot be written in " + codePage.Name();
    return false;
  }

  bool ReadFile(const std::string& path, std::string& bytes, std::string& error) override {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      error = SystemError(errno);
      return false;
    }
    bytes.clear();
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    const int readError = errno;
    std::fclose(f);
    if (failed) error = SystemError(readError);
    return !failed;
  }

  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
  bool IsFolder(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool WriteTextFile(const std::string& path, const std::string& text,
                     std::string& error) override {
    return WriteReplacing(path, text, error);
  }

  bool SaveScheme(const std::string& path, const std::string& applicationPath,
                  const std::vector<KeyMapping>& mappings, std::string& error) override {
    const std::vector<std::uint8_t> bytes = EncodeSchemeBytes(applicationPath, mappings);
    if (bytes.empty()) {
      error = "the scheme cannot be encoded";
      return false;
    }
    return WriteReplacing(path, std::string(bytes.begin(), bytes.end()), error);
  }

  bool Environment(const std::string& name, std::string& value) override {
    const char* v = std::getenv(name.c_str());
    if (!v) return false;
    value = v;
    return true;
  }

  std::string DefaultSchemeFolder() override {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "Schemes";
    self[n] = '\0';
    return FolderOf(self) + "/Schemes";
  }
  std::string SchemeFolder(const std::string& given) override { return given; }
  std::string FolderFile(const std::string& folder, const std::string& name) override {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
  }

  std::vector<std::string> ListSchemeFiles(const std::string& folder) override {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() < 4 || CompareIndexText(name.substr(name.size() - 4), ".kbs") != 0) continue;
      struct stat st {};
      if (::stat(FolderFile(folder, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        names.push_back(name);
      }
    }
    ::closedir(dir);
    return names;
  }

  // The library's look-up over the index file's bytes.
  bool FindScheme(const std::string& folder, const std::string& program,
                  std::string& schemePath, IndexMatch& match) override {
    std::string bytes, error;
    if (!ReadFile(FolderFile(folder, kSchemeIndexName), bytes, error)) return false;
    char found[kIndexFieldSize];
    if (!FindInIndexImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                          program, found, &match, LeadBytes())) {
      return false;
    }
    schemePath = found;
    return true;
  }

  bool ListApps(std::vector<App>&) override { return false; }

  // The records of the folder's scheme files, sorted, then expanded: the library's rebuild.
  bool RebuildIndex(const std::string& folder, std::string& error) override {
    const std::string indexPath = FolderFile(folder, kSchemeIndexName);
    std::vector<IndexRecord> records;
    for (const std::string& name : ListSchemeFiles(folder)) {
      IndexRecord record{};
      std::string bytes, ignored;
      if (ReadFile(FolderFile(folder, name), bytes, ignored)) {
        const SchemeImage image(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        // As the library's rebuild: a file that does not read whole gets no record.
        if (!CheckSchemeImage(image).Whole()) continue;
        SetField(record.applicationPath, image.ApplicationPath());
      }
      if (!SetField(record.schemePath, FolderFile(folder, name))) {
        error = FolderFile(folder, name) + " is longer than an index record holds";
        return false;
      }
      records.push_back(record);
    }
    if (records.empty()) {
      if (::unlink(indexPath.c_str()) != 0 && errno != ENOENT) {
        error = SystemError(errno);
        return false;
      }
      return true;
    }
    SortIndexRecords(records);
    std::vector<std::uint8_t> image = EncodeIndex(records);
    ExpandIndexImage(image.data(), image.size(), [this](const std::string& name, std::string& value) {
      return Environment(name, value);
    });
    return WriteReplacing(indexPath, std::string(image.begin(), image.end()), error);
  }

  bool TypingChord(char32_t character, KeyChord& chord) override {
    return UsLayoutChord(character, chord);
  }

 private:
  // A temporary file beside the target, renamed over it once complete: the old file stays
  // whole until then.
  static bool WriteReplacing(const std::string& path, const std::string& bytes,
                             std::string& error) {
    std::string temp = FolderOf(path) + "/.tavrel-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
      error = SystemError(errno);
      return false;
    }
    bool ok = WriteAllTo(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
      ::chmod(temp.c_str(), 0644);
      ok = ::rename(temp.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
      saved = errno ? errno : saved;
      ::unlink(temp.c_str());
      error = SystemError(saved);
    }
    return ok;
  }

  IconvCodePage codePage_;
  int number_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  PosixPlatform platform;
  std::string out, err;
  const int code = RunSchemeTool(args, platform, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return code;
}
