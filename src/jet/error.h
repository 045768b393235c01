// The one error type that crosses every layer: a number from the engine's
// numbering and a plain description naming the file or object concerned.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace jet {

namespace err {
inline constexpr int kFileNotFound = 3024;
inline constexpr int kDiskFull = 3026;
inline constexpr int kReadOnly = 3027;
inline constexpr int kPassword = 3031;
inline constexpr int kOutOfMemory = 3035;
inline constexpr int kIo = 3043;
inline constexpr int kLocked = 3045;
inline constexpr int kDamaged = 3049;
inline constexpr int kCannotLock = 3050;
inline constexpr int kNoPermission = 3051;
inline constexpr int kNoSuchObject = 3078;
inline constexpr int kBadName = 3125;
inline constexpr int kBadStatement = 3129;
inline constexpr int kReferenced = 3200;
inline constexpr int kNotOpenable = 3251;
inline constexpr int kNotADatabase = 3343;
}  // namespace err

class Error : public std::runtime_error {
 public:
  Error(int number, std::string description)
      : std::runtime_error(description), number_(number), description_(std::move(description)) {}

  int number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }

  // The facts the description names, for a caller that words the error in
  // its own language: empty, or no page, where the thrower did not set them.
  const std::string& file() const noexcept { return file_; }
  const std::string& table() const noexcept { return table_; }
  std::optional<uint32_t> page() const noexcept { return page_; }
  // A second name the description gives: the other table of a relationship,
  // or a file beside the database.
  const std::string& other() const noexcept { return other_; }
  // Set at the throw site: `throw Error(n, text).set_file(path);`
  Error& set_file(std::string file) { file_ = std::move(file); return *this; }
  Error& set_table(std::string table) { table_ = std::move(table); return *this; }
  Error& set_page(uint32_t page) { page_ = page; return *this; }
  Error& set_other(std::string other) { other_ = std::move(other); return *this; }

 private:
  int number_;
  std::string description_;
  std::string file_;
  std::string table_;
  std::optional<uint32_t> page_;
  std::string other_;
};

// A structure of the file failed a check: error 3049 naming the page.
[[noreturn]] void damaged(uint32_t page, const std::string& what);

// Memory ran out while `doing` ("reading the rows of T in F"): error 3035.
Error out_of_memory(const std::string& doing);

// Runs `work`; memory exhaustion inside it becomes error 3035 saying what was
// being done. That includes a thread that cannot be started (EAGAIN: under a
// limit of address space, there is no memory for its stack). By the time it
// is caught the failed request has unwound, so the error's few bytes can be had.
template <typename Work>
decltype(auto) reporting_memory(const std::string& doing, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    throw out_of_memory(doing);
  } catch (const std::system_error& e) {
    if (e.code() != std::errc::resource_unavailable_try_again) throw;
    throw out_of_memory(doing);
  }
}

}  // namespace jet
