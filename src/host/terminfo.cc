// The compiled format, as the terminfo library writes it: a header of six
// little-endian 16-bit numbers (magic, then the sizes of the names, the
// booleans, the numbers, the string offsets and the string table), those
// parts in that order (a pad byte after the booleans where needed to bring
// the numbers to an even offset), then optionally the extended part: five
// more sizes, the extended booleans, numbers and string offsets, then one
// table holding their string values followed by the names of all of them.
#include "host/terminfo.h"

#include <array>
#include <utility>

namespace host {
namespace {

constexpr int kLegacyMagic = 0432;  // 16-bit numbers
constexpr int kWideMagic = 01036;   // 32-bit numbers
constexpr int kHeaderShorts = 6;
constexpr int kExtendedHeaderShorts = 5;

// The standard capabilities the program asks for, at their place in the
// standard order (the terminfo library's own numbering, fixed since
// System V). A name not here is looked for among the extended ones.
struct Standard {
  const char* name;
  int index;
};
constexpr std::array<Standard, 4> kBooleans = {{{"am", 1}, {"xenl", 4}, {"gn", 6}, {"hc", 7}}};
constexpr std::array<Standard, 13> kStrings = {{{"cr", 2},
                                                {"clear", 5},
                                                {"el", 6},
                                                {"ed", 7},
                                                {"cup", 10},
                                                {"home", 12},
                                                {"civis", 13},
                                                {"cub1", 14},
                                                {"cnorm", 16},
                                                {"cud", 107},
                                                {"cub", 111},
                                                {"cuf", 112},
                                                {"cuu", 114}}};

int standard_index(const auto& table, std::string_view name) {
  for (const Standard& s : table)
    if (name == s.name) return s.index;
  return -1;
}

// Reads the parts of an entry front to back; any read past the end fails
// the whole entry.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  size_t at() const { return at_; }

  int short_number() {
    if (!has(2)) return 0;
    auto low = std::uint8_t(bytes_[at_]), high = std::uint8_t(bytes_[at_ + 1]);
    at_ += 2;
    // Signed: -1 is an absent capability, -2 a cancelled one.
    return std::int16_t(std::uint16_t(low | (high << 8)));
  }
  std::string_view take(size_t count) {
    if (!has(count)) return {};
    std::string_view part = bytes_.substr(at_, count);
    at_ += count;
    return part;
  }
  void skip(size_t count) { take(count); }
  void align_even() {
    if (at_ % 2 != 0) skip(1);
  }
  bool at_end() const { return at_ >= bytes_.size(); }

 private:
  bool has(size_t count) {
    if (!ok_ || bytes_.size() - at_ < count) ok_ = false;
    return ok_;
  }

  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// The string at `offset` in `table`, up to its NUL; nothing for an absent or
// cancelled capability, or an offset or string that runs out of the table,
// which the terminfo library also takes as absent.
std::optional<std::string_view> string_at(std::string_view table, int offset) {
  if (offset < 0 || size_t(offset) >= table.size()) return std::nullopt;
  size_t end = table.find('\0', size_t(offset));
  if (end == std::string_view::npos) return std::nullopt;
  return table.substr(size_t(offset), end - size_t(offset));
}

// The little-endian signed 16-bit number at `at` in `bytes`.
int short_at(std::string_view bytes, size_t at) {
  auto low = std::uint8_t(bytes[at]), high = std::uint8_t(bytes[at + 1]);
  return std::int16_t(std::uint16_t(low | (high << 8)));
}

}  // namespace

std::optional<TerminfoEntry> TerminfoEntry::parse(std::string bytes) {
  TerminfoEntry entry;
  entry.bytes_ = std::move(bytes);
  Reader in(entry.bytes_);
  int magic = in.short_number();
  if (!in.ok() || (magic != kLegacyMagic && magic != kWideMagic)) return std::nullopt;
  const size_t number_size = magic == kWideMagic ? 4 : 2;
  std::array<int, kHeaderShorts - 1> size{};
  for (int& s : size) s = in.short_number();
  const auto [names, booleans, numbers, strings, table_size] = size;
  if (!in.ok() || names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table_size < 0) return std::nullopt;

  in.skip(size_t(names));
  auto take = [&](size_t count) {
    Part p{in.at(), count};
    in.skip(count);
    return p;
  };
  entry.booleans_ = take(size_t(booleans));
  in.align_even();
  in.skip(size_t(numbers) * number_size);
  entry.offsets_ = take(size_t(strings) * 2);
  entry.table_ = take(size_t(table_size));
  if (!in.ok()) return std::nullopt;

  // The extended part, when there is one.
  in.align_even();
  if (!in.at_end()) {
    std::array<int, kExtendedHeaderShorts> extended{};
    for (int& s : extended) s = in.short_number();
    const auto [ext_booleans, ext_numbers, ext_strings, items, ext_table_size] = extended;
    if (!in.ok() || ext_booleans < 0 || ext_numbers < 0 || ext_strings < 0 || items < 0 || ext_table_size < 0)
      return std::nullopt;
    std::string_view ext_flags = in.take(size_t(ext_booleans));
    in.align_even();
    in.skip(size_t(ext_numbers) * number_size);
    std::vector<int> value_offsets(static_cast<size_t>(ext_strings));
    for (int& offset : value_offsets) offset = in.short_number();
    std::vector<int> name_offsets(static_cast<size_t>(ext_booleans + ext_numbers + ext_strings));
    for (int& offset : name_offsets) offset = in.short_number();
    std::string_view ext_table = in.take(size_t(ext_table_size));
    if (!in.ok()) return std::nullopt;
    // The names follow the values, which lie packed one after the other.
    std::vector<std::optional<std::string_view>> values;
    size_t names_at = 0;
    for (int offset : value_offsets) {
      values.push_back(string_at(ext_table, offset));
      if (values.back()) names_at += values.back()->size() + 1;
    }
    if (names_at > ext_table.size()) return std::nullopt;
    std::string_view name_table = ext_table.substr(names_at);
    const auto first_string = static_cast<size_t>(ext_booleans) + static_cast<size_t>(ext_numbers);
    for (size_t i = 0; i < name_offsets.size(); ++i) {
      std::optional<std::string_view> name = string_at(name_table, name_offsets[i]);
      if (!name) continue;
      if (i < size_t(ext_booleans)) {
        entry.extended_flags_[std::string(*name)] = ext_flags[i] == 1;
      } else if (i >= first_string) {
        const std::optional<std::string_view>& value = values[i - first_string];
        if (value) entry.extended_strings_[std::string(*name)] = std::string(*value);
      }
    }
  }

  // The terminfo library drives no screen with these.
  if (entry.flag("hc") || entry.flag("gn")) return std::nullopt;
  return entry;
}

std::optional<std::string> TerminfoEntry::string(std::string_view name) const {
  if (int index = standard_index(kStrings, name); index >= 0) {
    if (size_t(index) >= offsets_.size / 2) return std::nullopt;
    std::optional<std::string_view> value = string_at(part(table_), short_at(part(offsets_), size_t(index) * 2));
    return value ? std::optional<std::string>(*value) : std::nullopt;
  }
  auto found = extended_strings_.find(name);
  if (found == extended_strings_.end()) return std::nullopt;
  return found->second;
}

bool TerminfoEntry::flag(std::string_view name) const {
  if (int index = standard_index(kBooleans, name); index >= 0)
    return size_t(index) < booleans_.size && part(booleans_)[size_t(index)] == 1;
  auto found = extended_flags_.find(name);
  return found != extended_flags_.end() && found->second;
}

std::vector<std::string> terminfo_paths(std::string_view term, const TerminfoEnv& env) {
  if (term.empty() || term == "." || term == ".." || term.find('/') != std::string_view::npos) return {};
  // Debian's folders, in the library's order; one that is missing costs a
  // failed open.
  static constexpr std::array<const char*, 3> kSystem = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (env.trust_env) {
    if (env.terminfo && *env.terminfo) folders.emplace_back(env.terminfo);
    if (env.home && *env.home) folders.push_back(std::string(env.home) + "/.terminfo");
    if (env.terminfo_dirs) {
      std::string_view list = env.terminfo_dirs;
      while (true) {
        size_t colon = list.find(':');
        std::string_view folder = list.substr(0, colon);
        if (folder.empty())
          folders.insert(folders.end(), kSystem.begin(), kSystem.end());
        else
          folders.emplace_back(folder);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
      }
    }
  }
  folders.insert(folders.end(), kSystem.begin(), kSystem.end());

  static constexpr char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(term[0]);
  const std::string letter(1, term[0]);
  const std::string hex = {kHex[first >> 4], kHex[first & 0xf]};
  std::vector<std::string> paths;
  for (const std::string& folder : folders) {
    for (const std::string& leaf : {letter, hex}) {
      std::string path = folder;
      path += '/';
      path += leaf;
      path += '/';
      path += term;
      paths.push_back(std::move(path));
    }
  }
  return paths;
}

}  // namespace host
