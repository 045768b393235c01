// Page 0 of an Access 2007+ file: the versions that are read, the ones that
// are refused by name, and Office encryption, which is refused before any
// page past the header is read. Made from a plain ACE file of the corpus by
// changing its header bytes.
#include <gtest/gtest.h>

#include <functional>

#include "corpus.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/header.h"

namespace jet_test {
namespace {

constexpr const char* kPlainAce = "ace/springboot__data.accdb";
constexpr const char* kEncryptedAce = "ace/LibraryManagementSystem__LibraryManagementDatabase.accdb";

std::vector<uint8_t> ace_bytes(const char* name) {
  if (!std::filesystem::exists(corpus_dir() / name)) return {};
  return read_bytes(corpus_dir() / name);
}

// Changes the decoded header of `bytes` (an ACE file) and masks it again.
void edit_decoded_header(std::vector<uint8_t>& bytes, const std::function<void(uint8_t*)>& edit) {
  std::span<uint8_t> page0(bytes.data(), 0x1000);
  jet::toggle_header_mask(page0, jet::Version::kAce12);
  edit(page0.data());
  jet::toggle_header_mask(page0, jet::Version::kAce12);
}

std::unique_ptr<jet::Database> open_bytes(std::vector<uint8_t> bytes) {
  return jet::Database::open(jet::memory_file(std::move(bytes), "copy.accdb"));
}

struct VersionCase {
  uint8_t byte;
  const char* format;  // nullptr: refused
};

class AceVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AceVersion, IsReadOrRefusedByName) {
  std::vector<uint8_t> bytes = ace_bytes(kPlainAce);
  if (bytes.empty()) GTEST_SKIP() << "corpus file " << kPlainAce << " is absent";
  bytes.at(0x14) = GetParam().byte;
  if (GetParam().format) {
    auto db = open_bytes(std::move(bytes));
    EXPECT_STREQ(db->header().format->name, GetParam().format);
    EXPECT_TRUE(db->header().format->ace());
    EXPECT_EQ(db->tables().size(), 1u);
    return;
  }
  try {
    open_bytes(std::move(bytes));
    FAIL() << "a file with version byte " << int{GetParam().byte} << " was opened";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3343);
    EXPECT_NE(e.description().find("version byte " + std::to_string(GetParam().byte)), std::string::npos)
        << e.description();
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, AceVersion,
                         ::testing::Values(VersionCase{2, "ace12"}, VersionCase{3, "ace14"}, VersionCase{5, "ace16"},
                                           VersionCase{6, "ace17"}, VersionCase{0, nullptr}, VersionCase{1, nullptr},
                                           VersionCase{4, nullptr}, VersionCase{7, nullptr},
                                           VersionCase{0xFF, nullptr}),
                         [](const auto& info) { return "Byte" + std::to_string(info.param.byte); });

TEST(AceHeader, JetFileWithAnAceVersionByteIsRefusedByName) {
  if (!std::filesystem::exists(corpus_dir() / "testV2000.mdb")) GTEST_SKIP() << "corpus absent";
  std::vector<uint8_t> bytes = read_bytes(corpus_dir() / "testV2000.mdb");
  bytes.at(0x14) = 2;
  try {
    open_bytes(std::move(bytes));
    FAIL() << "opened";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3343);
    EXPECT_NE(e.description().find("Standard Jet DB\" with version byte 2"), std::string::npos) << e.description();
  }
}

TEST(AceHeader, EncryptedFileIsRefusedFromItsHeaderAlone) {
  std::vector<uint8_t> bytes = ace_bytes(kEncryptedAce);
  if (bytes.empty()) GTEST_SKIP() << "corpus file " << kEncryptedAce << " is absent";
  // Only page 0 is left: had the open read any other page, it would fail otherwise.
  bytes.resize(0x1000);
  try {
    open_bytes(std::move(bytes));
    FAIL() << "an encrypted file was opened";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3031);
    EXPECT_NE(e.description().find("agile (AES), version 4.4"), std::string::npos) << e.description();
  }
}

TEST(AceHeader, EncryptionKeyAloneMarksAPlainFileEncrypted) {
  std::vector<uint8_t> bytes = ace_bytes(kPlainAce);
  if (bytes.empty()) GTEST_SKIP() << "corpus file " << kPlainAce << " is absent";
  edit_decoded_header(bytes, [](uint8_t* h) { h[0x3E] = 0x01; });
  try {
    open_bytes(std::move(bytes));
    FAIL() << "a file with an encryption key was opened";
  } catch (const jet::Error& e) {
    EXPECT_EQ(e.number(), 3031) << e.description();
  }
}

// Encrypted ACE files hold 20 characters where Jet 4 keeps its password; in
// ACE they are no password, so a file without the encryption key opens.
TEST(AceHeader, JetPasswordFieldIsNotReadInAce) {
  std::vector<uint8_t> bytes = ace_bytes(kPlainAce);
  if (bytes.empty()) GTEST_SKIP() << "corpus file " << kPlainAce << " is absent";
  edit_decoded_header(bytes, [](uint8_t* h) {
    for (int i = 0; i < 40; ++i) h[0x42 + i] = static_cast<uint8_t>(0x41 + i % 20);
  });
  auto db = open_bytes(std::move(bytes));
  EXPECT_FALSE(db->header().has_password);
  EXPECT_EQ(db->tables().size(), 1u);
}

TEST(AceHeader, SortOrderAndItsVersionAreRead) {
  struct Case {
    const char* file;
    uint16_t locale;
    uint8_t version;
  };
  for (const Case& c : {Case{"ace/MSAccess2010InsideOutSampleC__Chapter5_DatabaseFiles_DocDAO64bit.accdb", 1033, 1},
                        Case{"ace/spider__Northwind_2007.accdb", 1041, 0}}) {
    std::vector<uint8_t> bytes = ace_bytes(c.file);
    if (bytes.empty()) GTEST_SKIP() << "corpus file " << c.file << " is absent";
    bytes.resize(0x1000);
    jet::Header h = jet::parse_header(bytes, c.file);
    EXPECT_EQ(h.sort_order, c.locale) << c.file;
    EXPECT_EQ(h.sort_version, c.version) << c.file;
    EXPECT_EQ(h.encoding_key, 0u) << c.file;
  }
}

}  // namespace
}  // namespace jet_test
