/*
 * Checks that a path put into a connection string comes back as the same settings, and that
 * opening a Connection with such a string reaches that file or fails with the expected error
 * number. Most tests pair build_connection_string with parse_connection_string, so the two must
 * agree on quoting. The Connection tests go on to Open and need the corpus. error_number turns a
 * throwing call into its number, with 0 for a call that succeeds.
 */
#include "engine/connection_string.h"

#include <gtest/gtest.h>

#include <cctype>

#include "c_locale.h"
#include "error_number.h"
#include "engine/ado_connection.h"
#include "goldens.h"
#include "jet/error.h"

namespace {

TEST(ConnectionString, OrdinaryPathIsExactlyTheDefinedString) {
  EXPECT_EQ(engine::build_connection_string("/home/ayşe/Veri Tabanı/müşteri.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/home/ayşe/Veri Tabanı/müşteri.mdb;"
            "Persist Security Info=False");
}

// The semicolon in this path would end an unquoted value, so the whole value goes into double
// quotes and each inner quote is written twice: "b" becomes ""b"".
TEST(ConnectionString, OddPathIsOneQuotedValueWithInnerQuotesDoubled) {
  EXPECT_EQ(engine::build_connection_string("/a \"b\";c.mdb"),
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"/a \"\"b\"\";c.mdb\";Persist Security Info=False");
}

TEST(ConnectionString, EveryPathComesBackUnchanged) {
  const char* paths[] = {
      "/tmp/plain.mdb",  "/tmp/semi;colon.mdb",   "/tmp/dq\"uote.mdb",     "/tmp/sq'uote.mdb",
      " /tmp/lead.mdb",  "/tmp/trail.mdb  ",       "/tmp/x.mdb;Data Source=/etc/other.mdb",
      "\"\"",            "'/tmp/quoted.mdb'",      "/tmp/a=b.mdb",          "/tmp/x;Provider=Other;",
      "/tmp/x\";Persist Security Info=True;Data Source=\"y",
  };
  // Several of these paths contain text that reads as further settings. Unquoted,
  // /tmp/x;Provider=Other; would change the provider, so the provider and persist flag are checked
  // along with the path.
  for (const char* path : paths) {
    const engine::ConnectionSettings s = engine::parse_connection_string(engine::build_connection_string(path));
    EXPECT_EQ(s.data_source, path);
    EXPECT_EQ(s.provider, "Microsoft.Jet.OLEDB.4.0") << path;
    EXPECT_FALSE(s.persist_security_info) << path;
  }
}

TEST(ConnectionString, ParserReadsKeysInAnyCaseAndEitherQuote) {
  // Blanks around keys and unquoted values are dropped, and the last semicolon adds no setting.
  // Inside single quotes a semicolon is plain text and a doubled quote stands for one, so 'a;''b''
  // c' gives a;'b' c.
  const auto s = engine::parse_connection_string(" provider = Microsoft.Jet.OLEDB.4.0 ; DATA SOURCE='a;''b'' c' ;");
  EXPECT_EQ(s.provider, "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(s.data_source, "a;'b' c");
}

TEST(ConnectionString, MalformedStringsAreRefused) {
  const char* bad[] = {
      "Data Source=\"/tmp/x.mdb",                      // no closing quote
      "Data Source=\"/tmp/x\".mdb",                    // text after the closing quote
      "Data Source=/a.mdb;Data Source=/b.mdb",         // given twice
      "Data Source=/a.mdb;data source=/b.mdb",         // given twice, other case
      "Data Source=/a.mdb;Password=secret",            // not supported
      "Data Source",                                   // no value
  };
  for (const char* text : bad)
    EXPECT_EQ(error_number([&] { engine::parse_connection_string(text); }), 3001) << text;
}

// The window's QApplication takes the C library's locale from the environment.
// Under Turkish rules the C library lowers 'I' to a dotless i, which must not
// change how the connection strings the program builds are read back.
TEST(ConnectionString, TurkishLocaleReadsTheSameSettings) {
  test_support::ScopedCLocale turkish(test_support::kTurkishLocale);
  if (!turkish.active()) GTEST_SKIP() << test_support::turkish_locale_missing();
  ASSERT_NE(std::tolower('I'), 'i') << "the locale does not have Turkish case rules, so this test shows nothing";

  const std::string path = "/home/Işıl/İndirilenler/Veri Tabanı.mdb";
  const engine::ConnectionSettings own = engine::parse_connection_string(engine::build_connection_string(path));
  EXPECT_EQ(own.data_source, path);
  EXPECT_EQ(own.provider, "Microsoft.Jet.OLEDB.4.0");
  EXPECT_FALSE(own.persist_security_info);

  // PROVIDER and PERSIST SECURITY INFO contain a capital I, which a locale-dependent lowering
  // would turn into something other than i, leaving the keys unrecognised.
  const engine::ConnectionSettings shouted =
      engine::parse_connection_string("PROVIDER=Microsoft.Jet.OLEDB.4.0;DATA SOURCE=/x.mdb;PERSIST SECURITY INFO=TRUE");
  EXPECT_EQ(shouted.data_source, "/x.mdb");
  EXPECT_TRUE(shouted.persist_security_info);
  // Both spellings must count as one key under these case rules too, so the second is refused as a
  // repeat.
  EXPECT_EQ(error_number([] { engine::parse_connection_string("Persist Security Info=False;PERSIST SECURITY INFO=True"); }),
            3001);

  // Placed after the parser checks so that those still run where the corpus is absent.
  SKIP_WITHOUT_CORPUS();
  engine::ado::Connection cn;
  cn.ConnectionString = engine::build_connection_string(engine_test::corpus_file("testV2000.mdb").string());
  EXPECT_EQ(error_number([&] { cn.Open(); }), 0);
  EXPECT_TRUE(cn.is_open());
}

TEST(Connection, PathNamingAnotherDataSourceOpensNothingElse) {
  SKIP_WITHOUT_CORPUS();
  const std::string real = engine_test::corpus_file("testV2000.mdb").string();
  // The tail names a database that does exist, so if it were read as a setting of its own, Open
  // could succeed on the wrong file.
  const std::string path = "/nonexistent/x.mdb;Data Source=" + real;
  engine::ado::Connection cn;
  cn.ConnectionString = engine::build_connection_string(path);
  try {
    cn.Open();
    FAIL() << "opened " << path;
  } catch (const jet::Error& e) {
    // 3024 with the full path in the description shows that the semicolon and what follows it were
    // taken as part of one file name.
    EXPECT_EQ(e.number(), 3024);
    EXPECT_NE(e.description().find(path), std::string::npos) << e.description();
  }
  EXPECT_FALSE(cn.is_open());
}

TEST(Connection, OpenRefusesWhatItCannotOpen) {
  SKIP_WITHOUT_CORPUS();
  // The numbers tell the causes apart: 3024 for an empty or missing path, 3031 for a
  // password-protected database, 3343 for a file that is not a database, and 3706 for another
  // provider, even though the file named there exists.
  struct Case {
    std::string connection_string;
    int number;
  } cases[] = {
      {engine::build_connection_string(""), 3024},
      {engine::build_connection_string("/nonexistent/none.mdb"), 3024},
      {engine::build_connection_string(engine_test::corpus_file("V2000_with-password.mdb").string()), 3031},
      {engine::build_connection_string(engine_test::corpus_file("jk-types.json").string()), 3343},
      {"Provider=SQLOLEDB;Data Source=" + engine_test::corpus_file("testV2000.mdb").string(), 3706},
  };
  for (const Case& c : cases) {
    engine::ado::Connection cn;
    cn.ConnectionString = c.connection_string;
    EXPECT_EQ(error_number([&] { cn.Open(); }), c.number) << c.connection_string;
  }
}

}  // namespace
