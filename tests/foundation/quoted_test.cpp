#include "foundation/quoted.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/test_util.h"

namespace {

TEST(Quoting, QuoteString) {
  struct {
    std::string in;
    std::string quoted;
    std::string plain;
  } rows[] = {
      {"a\"b", "\"a\\\"b\"", "\"a\\\"b\""},
      {"a\tb", "\"a\\\tb\"", "\"a\tb\""},
      {"\xc3\xa9", "\"\\\xc3\\\xa9\"", "\"\xc3\xa9\""},
      {"", "\"\"", "\"\""},
      {"x\\y", "\"x\\\\y\"", "\"x\\\\y\""},
      {"~ \x7f", "\"~ \\\x7f\"", "\"~ \x7f\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(to_std(quote_string(from_std(row.in))), row.quoted);
    EXPECT_EQ(to_std(quote_plain(from_std(row.in))), row.plain);
  }
}

TEST(Quoting, Unquote) {
  struct {
    std::string in;
    std::string out;
  } rows[] = {
      {"\"say \\\"hi\\\"\" rest\"", "say \"hi\""},
      {"\"open", "open"},
      {"\"", ""},
      {"", ""},
      {"\"a\\nb\"", "a\\nb"},        // other pairs stay
      {"\"a\\\\\"b\"", "a\\\"b"},    // backslash, then the escaped quote
      {"xabc\"d", "abc"},            // first byte dropped whatever it is
      {"\"ends with \\\"", "ends with \""},
      {"\"trailing\\", "trailing\\"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(to_std(unquote(from_std(row.in))), row.out);
  }
}

TEST(Quoting, RoundTripWithoutBackslashes) {
  std::mt19937 rng(41);
  for (int i = 0; i < 2000; ++i) {
    std::string s(rng() % 16, '\0');
    for (char& c : s) {
      c = static_cast<char>(rng() & 255);
      if (c == '\\') c = '"';
    }
    SCOPED_TRACE(s);
    EXPECT_EQ(to_std(unquote(quote_plain(from_std(s)))), s);
  }
}

TEST(Quoting, IsToken) {
  EXPECT_TRUE(is_token("reception"));
  EXPECT_TRUE(is_token(""));
  EXPECT_TRUE(is_token("a-.!%*_+`'~Z9"));
  EXPECT_FALSE(is_token("front desk"));
  EXPECT_FALSE(is_token("a\"b"));
  EXPECT_FALSE(is_token("a;b"));
  EXPECT_FALSE(is_token("\xc3\xa9"));
  EXPECT_FALSE(is_token(from_std(std::string("a\0", 2))));
}

TEST(Quoting, StateMachine) {
  using q = quote_state;
  struct {
    q from;
    char c;
    q to;
  } rows[] = {
      {q::outside, '"', q::inside},          {q::outside, '\\', q::escape_outside},
      {q::outside, 'a', q::outside},         {q::escape_outside, '"', q::outside},
      {q::inside, '\\', q::escape_inside},   {q::inside, '"', q::outside},
      {q::inside, ',', q::inside},           {q::escape_inside, '"', q::inside},
      {q::escape_inside, '\\', q::inside},
  };
  for (const auto& row : rows) {
    quote_state s = row.from;
    quote_state_step(s, row.c);
    EXPECT_EQ(s, row.to) << static_cast<int>(row.from) << " " << row.c;
  }
}

TEST(ParameterLists, GetListParameter) {
  const char* digest = "Digest realm=\"x, y\", nonce=\"abc\", algorithm=MD5";
  struct {
    std::string list;
    std::string name;
    char sep;
    std::string value;
  } rows[] = {
      {"realm=\"x, y\", nonce=\"abc\"", "nonce", ',', "abc"},
      {"realm=\"x, y\", nonce=\"abc\"", "REALM", ',', "x, y"},
      {"realm=\"x, y\", nonce=\"abc\"", "qop", ',', ""},
      {digest, "algorithm", ',', "MD5"},
      {"a=1;b=2", "b", ';', "2"},
      {"a = 1 ;b=2", "a", ';', "1"},
      {"lr;a=1", "lr", ';', ""},
      {"lr;a=1", "", ';', "lr"},  // an empty name takes a first element without "="
      {"a=b=c;x=1", "a=b", ';', "c"},
      {"a=\"1;2\";b=3", "b", ';', "3"},
      {"a=1;b=\"open", "b", ';', ""},  // ends inside a quote
      {"x=\"q\\\"r\"", "x", ';', "q\"r"},
      {"a\\=1;b=2", "b", ';', "2"},
      {"", "a", ';', ""},
      {"a=", "a", ';', ""},
      {"a=1;;a=2", "a", ';', "1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list + " / " + row.name);
    EXPECT_EQ(to_std(get_list_parameter(from_std(row.list), from_std(row.name), row.sep)), row.value);
  }
}

TEST(ParameterLists, GetListElement) {
  struct {
    std::string list;
    uint32_t index;
    std::string element;
  } rows[] = {
      {"x, y ,z", 1, "y"},    {"x, y ,z", 3, ""},          {"x, y ,z", 2, "z"},
      {"\"a,b\", c", 0, "\"a,b\""}, {"\"a,b\", c", 1, "c"}, {"", 0, ""},
      {",", 1, ""},           {"a,\"open, b", 1, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    EXPECT_EQ(to_std(get_list_element(from_std(row.list), row.index, ',')), row.element);
  }
}

TEST(ParameterLists, GarbageStaysInsideTheList) {
  std::mt19937 rng(42);
  const char alphabet[] = "ab=;,\" \\\t\r\n\xff";
  for (int i = 0; i < 5000; ++i) {
    std::string s(rng() % 24, '\0');
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    str list = from_std(s);
    SCOPED_TRACE(s);
    str value = get_list_parameter(list, "a", ';');
    EXPECT_LE(value.length(), list.length());
    str element = get_list_element(list, rng() % 4, ',');
    EXPECT_NE(s.find(to_std(element)), std::string::npos);
    EXPECT_LE(unquote(list).length(), list.length());
  }
}

}  // namespace
