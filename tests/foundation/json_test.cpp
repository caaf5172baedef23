#include "foundation/json.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "foundation/mutex.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"
#include "tests/support/test_util.h"

namespace {

std::string written(const std::string& text) {
  return to_std(json_value(from_std(text)).to_string());
}

// Turns on the system log for category GENERAL at level 5 and collects the
// lines written while a test runs.
class json_log_test : public ::testing::Test {
 protected:
  std::vector<std::string> lines() {
    std::vector<std::string> out = log_.texts();
    // The log counts a line that repeats the one before instead of storing it.
    if (log_.repeats() > 0) out.push_back("repeated " + std::to_string(log_.repeats()));
    log_.reset();
    return out;
  }

  log_capture log_{5, -1};
};

TEST(json_parse, documents_written_back) {
  struct row {
    const char* in;
    const char* out;
  };
  const row rows[] = {
      {"", "null"},
      {" \t\r\n ", "null"},
      {"null", "null"},
      {"true", "true"},
      {"false", "false"},
      {"\"x\"", "\"x\""},
      {"'x'", "\"x\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {"{\"b\":1,\"a\":2}", "{\"a\":2,\"b\":1}"},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {"{\"a\":[1,2],\"a\":\"s\"}", "{\"a\":\"s\"}"},
      {"[1.9,-1.9]", "[1,-1]"},
      {"[2.75,-0.5]", "[2,0]"},
      {"[,1]", "[null,1]"},
      {"[,]", "[null]"},
      {"[1,]", "[1]"},
      {"{\"a\":}", "{\"a\":null}"},
      {"{\"a\":1,}", "{\"a\":1}"},
      {"[1 2]", "[1]"},
      {"{'a':'b'}", "{\"a\":\"b\"}"},
      {"{a:1}", "{}"},
      {"1 2", "1"},
      {"truex", "true"},
      {"[true,false,null]", "[true,false,null]"},
      {" { \"k\" : [ 1 , { \"z\" : null } ] } ", "{\"k\":[1,{\"z\":null}]}"},
      // Numbers: exponents are numbers, lenient forms stay accepted.
      {"1e5", "100000"},
      {"[1e5]", "[100000]"},
      {"1E+2", "100"},
      {"-2.5e1", "-25"},
      {"1e-5", "0"},
      {"[1e-5,2]", "[0,2]"},
      {"-.5", "0"},
      {"5.", "5"},
      {"007", "7"},
      {"[1e]", "[null]"},
      {"[1.2.3]", "[null]"},
      {"[-]", "[null]"},
      {"[1e+]", "[null]"},
      {"[1-2]", "[1]"},
      {"1e20", "-9223372036854775808"},
      {"1e999", "-9223372036854775808"},
      {"-1e999", "-9223372036854775808"},
      {"9007199254740993", "9007199254740992"},
      // Damaged texts keep what was read before the damage.
      {"[\"a\",\"b", "[\"a\"]"},
      {"{\"a\":\"x", "{}"},
      {"{\"a\":1,\"b\":[1,2", "{\"a\":1,\"b\":[1,2]}"},
      {"{\"a\" 1}", "{}"},
      {"]", "null"},
      {"[}", "[null]"},
      {"{\"a\":{\"b\":{\"c\":1 \"d\":2},\"e\":3},\"f\":4}", "{\"a\":{\"b\":{\"c\":1}}}"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(written(r.in), r.out);
  }
}

TEST(json_parse, types_of_values) {
  struct row {
    const char* in;
    json_type type;
  };
  const row rows[] = {
      {"", json_null},       {"x", json_null},      {"\"\"", json_string}, {"0", json_number},
      {"-0", json_number},   {"true", json_bool},   {"[]", json_array},    {"{}", json_object},
      {"1e5", json_number},  {"'", json_null},      {"-", json_null},      {"[", json_array},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(json_value(str(r.in)).type(), r.type);
  }
  json_value v(str("[1e-5, 2.5E3]"));
  ASSERT_EQ(v.items().size(), 2u);
  EXPECT_DOUBLE_EQ(v.items()[0].number, 1e-5);
  EXPECT_DOUBLE_EQ(v.items()[1].number, 2500);
}

TEST(json_parse, string_escapes) {
  struct row {
    const char* in;  // a JSON text holding one string
    std::string bytes;
  };
  const row rows[] = {
      {"\"plain\"", "plain"},
      {"\"\\u00e9\"", "\xC3\xA9"},
      {"\"\\u20ac\"", "\xE2\x82\xAC"},
      {"\"\\u20AC\"", "\xE2\x82\xAC"},
      {"\"\\u0041\\u007f\"", "A\x7F"},
      {"\"\\u0000\"", std::string(1, '\0')},
      // A surrogate pair is one four-byte character.
      {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
      {"\"\\uD83D\\uDE00!\"", "\xF0\x9F\x98\x80!"},
      {"\"\\udbff\\udfff\"", "\xF4\x8F\xBF\xBF"},
      // Halves that do not pair stay three-byte codes each.
      {"\"\\ud83d\"", "\xED\xA0\xBD"},
      {"\"\\ud83dx\"", "\xED\xA0\xBDx"},
      {"\"\\ude00\\ud83d\"", "\xED\xB8\x80\xED\xA0\xBD"},
      {"\"\\ud83d\\u0041\"", "\xED\xA0\xBD" "A"},
      {"\"\\ud83d\\ud83d\"", "\xED\xA0\xBD\xED\xA0\xBD"},
      {"\"\\ud83d\\ude0\"", "\xED\xA0\xBDude0"},
      {"'it\\'s'", "it's"},
      {"\"a\\Ob\"", std::string("a\0b", 3)},
      {"\"\\x41\\101\"", "AA"},
      {"\"\\x4g\"", std::string(1, '\x40')},
      {"\"\\b\\f\\n\\r\\t\\v\"", "\b\f\n\r\t\v"},
      {"\"\\\"\\\\\\'\"", "\"\\'"},
      {"\"\\/\"", "/"},
      {"\"\\q\"", "q"},
      {"\"\\x4\"", "x4"},
      {"\"\\u12\"", "u12"},
      {"\"\\12\"", "12"},
      {"\"\\uzzzz\"", std::string(1, '\0')},
      {"\"a\\\\\"", "a\\"},
      {"'say \"hi\"'", "say \"hi\""},
      {"\"\xC3\xA9\xFF\"", "\xC3\xA9\xFF"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in);
    json_value v{str(r.in)};
    ASSERT_EQ(v.type(), json_string);
    EXPECT_EQ(to_std(v.text), r.bytes);
  }
}

TEST(json_parse, unquote_of_tokens) {
  EXPECT_EQ(to_std(json_unquote(str("\"ab\""))), "ab");
  EXPECT_EQ(to_std(json_unquote(str("'a\\nb'"))), "a\nb");
  EXPECT_EQ(to_std(json_unquote(str("\"ab'"))), "");
  EXPECT_EQ(to_std(json_unquote(str("\""))), "");
  EXPECT_EQ(to_std(json_unquote(str("\"\""))), "");
  EXPECT_EQ(to_std(json_unquote(str("\"a\\\""))), "a");  // trailing backslash dropped
}

TEST(json_getters, typed_members_and_fallbacks) {
  json_value v{str("{\"s\":\"x\",\"n\":5.9,\"m\":-5.9,\"ns\":\"5\",\"b\":true,\"a\":[1],"
                   "\"o\":{\"k\":1},\"big\":3e9,\"huge\":1e19,\"z\":null}")};
  EXPECT_EQ(to_std(v.get_string("s")), "x");
  EXPECT_EQ(to_std(v.get_string("n")), "");
  EXPECT_EQ(to_std(v.get_string("missing")), "");
  EXPECT_EQ(v.get_int("n"), 5);
  EXPECT_EQ(v.get_int("m"), -5);
  EXPECT_EQ(v.get_int("ns"), 0);
  EXPECT_EQ(v.get_int("big"), INT32_MIN);
  EXPECT_EQ(v.get_int64("big"), 3000000000LL);
  EXPECT_EQ(v.get_int64("huge"), INT64_MIN);
  EXPECT_EQ(v.get_int64("m"), -5);
  EXPECT_TRUE(v.get_bool("b"));
  EXPECT_FALSE(v.get_bool("n"));
  EXPECT_EQ(v.get_array("a").items().size(), 1u);
  EXPECT_EQ(v.get_object("o").get_int("k"), 1);

  const json_value& no_array = v.get_array("o");
  EXPECT_EQ(no_array.type(), json_null);
  EXPECT_TRUE(no_array.items().empty());
  const json_value& no_object = v.get_object("missing");
  EXPECT_EQ(no_object.type(), json_null);
  EXPECT_EQ(no_object.get_int("k"), 0);

  struct row {
    const char* name;
    bool s, o, a, n, b;
  };
  const row rows[] = {
      {"s", true, false, false, false, false}, {"o", false, true, false, false, false},
      {"a", false, false, true, false, false}, {"n", false, false, false, true, false},
      {"b", false, false, false, false, true}, {"z", false, false, false, false, false},
      {"missing", false, false, false, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(v.is_string(r.name), r.s);
    EXPECT_EQ(v.is_object(r.name), r.o);
    EXPECT_EQ(v.is_array(r.name), r.a);
    EXPECT_EQ(v.is_number(r.name), r.n);
    EXPECT_EQ(v.is_bool(r.name), r.b);
  }

  // A value that is no object answers every getter with its fallback.
  json_value arr{str("[{\"s\":\"x\"}]")};
  EXPECT_EQ(to_std(arr.get_string("s")), "");
  EXPECT_FALSE(arr.is_array("s"));
  EXPECT_EQ(arr.get_array("s").type(), json_null);
}

TEST(json_getters, int_conversion_bounds) {
  struct row {
    const char* number;
    int32_t i32;
    int64_t i64;
  };
  const row rows[] = {
      {"2147483647", INT32_MAX, 2147483647LL},
      {"2147483647.9", INT32_MAX, 2147483647LL},
      {"2147483648", INT32_MIN, 2147483648LL},
      {"-2147483648", INT32_MIN, -2147483648LL},
      {"-2147483648.9", INT32_MIN, -2147483648LL},
      {"-2147483649", INT32_MIN, -2147483649LL},
      {"1e999", INT32_MIN, INT64_MIN},
      {"-1e999", INT32_MIN, INT64_MIN},
      {"9223372036854775807", INT32_MIN, INT64_MIN},  // rounds to 2^63
      {"-9223372036854775808", INT32_MIN, INT64_MIN},
      {"-0.9", 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.number);
    json_value v{str("{\"n\":") + str(r.number) + str("}")};
    EXPECT_EQ(v.get_int("n"), r.i32);
    EXPECT_EQ(v.get_int64("n"), r.i64);
  }
}

TEST(json_value_ops, copy_is_deep_and_set_string) {
  json_value a{str("{\"x\":[1,{\"y\":\"z\"}],\"w\":2}")};
  json_value b(a);
  b.set_string("w", "changed");
  b.members()[str("x")].items()[1].set_string("y", "q");
  EXPECT_EQ(to_std(a.to_string()), "{\"w\":2,\"x\":[1,{\"y\":\"z\"}]}");
  EXPECT_EQ(to_std(b.to_string()), "{\"w\":\"changed\",\"x\":[1,{\"y\":\"q\"}]}");
  json_value c;
  c = b;
  EXPECT_EQ(c.to_string(), b.to_string());

  json_value arr{str("[1]")};
  arr.set_string("k", "v");
  EXPECT_EQ(to_std(arr.to_string()), "[1]");
  json_value obj{str("{}")};
  obj.set_string("k", "a\"b");
  EXPECT_EQ(to_std(obj.to_string()), "{\"k\":\"a\\\"b\"}");
  EXPECT_EQ(to_std(json_value().to_string()), "null");

  // Parsing a value's own text into itself.
  json_value self{str("\"[1,2]\"")};
  self.parse(self.text);
  EXPECT_EQ(to_std(self.to_string()), "[1,2]");
}

TEST(json_value_ops, writer_escapes_strings_and_names) {
  json_value v{str("{\"a\\\"b\":\"\\u0001\\t\\\\\",\"\\u00e9\":\"\\ud83d\\ude00\"}")};
  EXPECT_EQ(to_std(v.to_string()),
            "{\"a\\\"b\":\"\\u0001\\t\\\\\",\"\xC3\xA9\":\"\xF0\x9F\x98\x80\"}");
}

TEST(json_text_helpers, js_forms) {
  EXPECT_EQ(to_std(js_escape_single_quotes(str("it's 'x'"))), "it\\'s \\'x\\'");
  EXPECT_EQ(to_std(js_escape_single_quotes(str("a\\b"))), "a\\b");
  EXPECT_EQ(to_std(json_to_js_parse(str("{\"a\":'b'}\r\n"))), "JSON.parse('{\"a\":\\'b\\'}\\\n')");
  EXPECT_EQ(to_std(json_to_js_parse(str(""))), "JSON.parse('')");
}

TEST_F(json_log_test, errors_log_one_line_per_container) {
  struct row {
    const char* in;
    std::vector<std::string> lines;
  };
  const row rows[] = {
      {"[1 2]", {"JSON: Expect comma but got 2"}},
      {"{\"a\":[1 2]}", {"JSON: Expect comma but got 2", "repeated 1"}},
      {"{a:1}", {"JSON: Expect name but got a"}},
      {"{\"a\" 1}", {"JSON: Expect colon but got 1"}},
      {"{\"a\":1 \"b\"}", {"JSON: Expect comma but got b"}},
      {"[1,]", {}},
      {"[\"a\",\"b", {}},
      {"[1,2", {}},
      {"[1] 2", {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.in);
    json_value v{str(r.in)};
    EXPECT_EQ(lines(), r.lines);
  }
}

std::string nested(int depth, const char* open, const char* close, const char* inner) {
  std::string s;
  for (int i = 0; i < depth; i++) s += open;
  s += inner;
  for (int i = 0; i < depth; i++) s += close;
  return s;
}

int array_depth(const json_value& v) {
  int d = 0;
  const json_value* p = &v;
  while (p->type() == json_array) {
    d++;
    if (p->items().empty()) break;
    p = &p->items()[0];
  }
  return d;
}

TEST_F(json_log_test, nesting_limit) {
  // At the limit the document is read whole.
  std::string at_limit = nested(json_max_depth, "[", "]", "1");
  EXPECT_EQ(written(at_limit), at_limit);
  EXPECT_TRUE(lines().empty());

  // One level deeper is refused with one line; the levels above keep what
  // they read.
  json_value over{from_std(nested(json_max_depth + 1, "[", "]", "1"))};
  EXPECT_EQ(array_depth(over), json_max_depth);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0], "JSON: Nesting deeper than " + std::to_string(json_max_depth) + " levels");

  json_value partial{from_std("[1,2," + nested(json_max_depth + 5, "[", "]", "") + ",3]")};
  EXPECT_EQ(partial.items().size(), 3u);
  EXPECT_EQ(partial.items()[0].number, 1);
  EXPECT_EQ(lines().size(), 1u);

  // Hostile depths: no stack overflow, one line each.
  const std::string hostile[] = {
      std::string(1000000, '['),
      nested(200000, "{\"a\":", "}", "1"),
      nested(200000, "[{\"a\":", "}]", "1"),
      std::string(300000, '{'),
  };
  for (const std::string& h : hostile) {
    json_value v{from_std(h)};
    EXPECT_NE(v.type(), json_null);
    EXPECT_EQ(lines().size(), 1u);
    json_value copy(v);  // copies and destruction stay within the limit too
    EXPECT_EQ(copy.to_string(), v.to_string());
  }
}

// Inputs that must neither crash nor hang, and whose written form is stable:
// writing what was read and reading it again gives the same text.
TEST_F(json_log_test, hostile_inputs_are_contained) {
  std::vector<std::string> inputs = {
      "\"", "'", "\"\\", "\"\\u", "\"\\ud83d\\", "[\"\\x\"]", "{\"", "{\"a\"", "{\"a\":",
      "[1,", "[[[[", "]]]]", "}}}}", ":::", ",,,", "[1e]", "[-]", "[--1]", "[1e-]",
      std::string("[\"a\0b\",\0 1]", 12), std::string("\0\0\0", 3), "\xFF\xFE\x80",
      "[\"\xC3\"]", "{\"\xE9\":\"\xE9\"}", "[\"\\ud800\"]", "\"\\u0000\"",
      std::string(100000, '9'), "-" + std::string(5000, '1') + "e-99999",
      "[" + std::string(50000, '1') + "." + std::string(50000, '2') + "]",
      "1" + std::string(400, '0') + "e-400", "[1e309,-1e309,1e-400]",
      "\"" + std::string(200000, '\\'), "[" + std::string(100000, ',') + "]",
      "{" + std::string(100000, ':') + "}", "truefalsenull", "[tru, fals, nul]",
  };
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in.substr(0, 40));
    json_value v{from_std(in)};
    str once = v.to_string();
    str twice = json_value(once).to_string();
    str thrice = json_value(twice).to_string();
    EXPECT_EQ(to_std(twice), to_std(thrice));
  }
  lines();
}

// --- python3's json module as the peer ---

class json_python_peer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!python_peer::available()) GTEST_SKIP() << "python3 not available";
    ASSERT_TRUE(dir_.create("json_test_"));
  }
  temp_dir dir_;
};

// Python makes varied documents (one per line, ASCII-only escapes or raw
// UTF-8, astral characters as surrogate pairs, control characters, quotes);
// ours reads and writes each; python then reads ours and compares it, types
// included, with the original, floats truncated as our writer does.
const char* peer_script = R"PY(
import json, math, random, sys

def rnd_text(r):
    pool = ['a', 'Z', ' ', '"', '\\', '/', "'", '\n', '\t', '\x01', '\x1f', '\x7f',
            '\u00e9', '\u20ac', '\u4e2d', '\U0001F600', '\U0010FFFF', '\ufeff', '<', '&']
    return ''.join(r.choice(pool) for _ in range(r.randint(0, 12)))

def rnd_value(r, depth):
    k = r.randint(0, 7 if depth < 6 else 4)
    if k == 0: return None
    if k == 1: return r.choice([True, False])
    if k == 2: return r.randint(-2**53, 2**53)
    if k == 3: return r.uniform(-1e15, 1e15)
    if k == 4: return rnd_text(r)
    if k == 5: return [rnd_value(r, depth + 1) for _ in range(r.randint(0, 5))]
    return {rnd_text(r): rnd_value(r, depth + 1) for _ in range(r.randint(0, 5))}

def norm(v):
    if isinstance(v, bool) or v is None or isinstance(v, str): return v
    if isinstance(v, (int, float)): return ('num', int(math.trunc(v)))
    if isinstance(v, list): return [norm(x) for x in v]
    return {k: norm(x) for k, x in v.items()}

def strict(v):
    if isinstance(v, bool): return ('bool', v)
    if isinstance(v, int): return ('num', v)
    if isinstance(v, list): return [strict(x) for x in v]
    if isinstance(v, dict): return {k: strict(x) for k, x in v.items()}
    return v

if sys.argv[1] == 'make':
    r = random.Random(int(sys.argv[3]))
    with open(sys.argv[2], 'w', encoding='utf-8') as f:
        for i in range(int(sys.argv[4])):
            v = rnd_value(r, 0)
            f.write(json.dumps(v, ensure_ascii=(i % 2 == 0),
                               separators=((',', ':') if i % 3 else (', ', ' : '))) + '\n')
else:
    bad = 0
    orig = open(sys.argv[2], encoding='utf-8').read().split('\n')
    ours = open(sys.argv[3], encoding='utf-8').read().split('\n')
    for i, (a, b) in enumerate(zip(orig, ours)):
        if not a: continue
        try:
            same = strict(norm(json.loads(a))) == strict(json.loads(b))
        except Exception as e:
            same = False
        if not same:
            bad += 1
            if bad < 5: print('line', i, 'orig', a[:200], 'ours', b[:200])
    print('bad', bad)
)PY";

TEST_F(json_python_peer, round_trip_of_varied_documents) {
  std::string docs = dir_.file("docs.txt");
  python_peer::script_output(peer_script, "", "make " + docs + " 7 400");
  std::vector<std::string> in = lines_of(file_text(docs));
  ASSERT_EQ(in.size(), 400u);
  std::string ours;
  for (const std::string& line : in) ours += to_std(json_value(from_std(line)).to_string()) + "\n";
  std::string ours_path = dir_.write("ours.txt", ours);
  EXPECT_EQ(python_peer::script_output(peer_script, "", "check " + docs + " " + ours_path),
            "bad 0\n");
}

TEST_F(json_python_peer, reads_python_unicode_output) {
  std::string out = python_peer::script_output(
      "import json\n"
      "s = 'caf\\u00e9 \\u20ac \\U0001F600 \\U0001D11E \\u0000 \\\"q\\\" \\\\ end'\n"
      "print(json.dumps({'s': s}, ensure_ascii=True))\n"
      "print(json.dumps({'s': s}, ensure_ascii=False))\n"
      "print(s.encode('utf-8').hex())\n",
      "");
  std::istringstream lines(out);
  std::string ascii, raw, hex;
  std::getline(lines, ascii);
  std::getline(lines, raw);
  std::getline(lines, hex);
  std::string expected;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    expected += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(to_std(json_value(from_std(ascii)).get_string("s")), expected);
  EXPECT_EQ(to_std(json_value(from_std(raw)).get_string("s")), expected);
}

// Whatever ours reads, what it writes is valid JSON for python.
TEST_F(json_python_peer, written_form_of_damaged_input_is_valid_json) {
  const std::string inputs[] = {
      "{\"a\":[1 2]}", "[\"\\ud83d\"]", "{\"\xE9\":\"\xC3\"}", std::string("[\"\0\"]", 5),
      "['\\x7f\\v']", "{\"k\":1e999}", "[\"a\\Ob\"]", "{\"a\":{\"b\":", "\"\\u0001\\u001f\"",
  };
  std::string ours;
  for (const std::string& in : inputs) ours += to_std(json_value(from_std(in)).to_string()) + "\n";
  std::string path = dir_.write("w.txt", ours);
  std::string out = python_peer::script_output(
      "import json, sys\n"
      "bad = 0\n"
      "for line in open(sys.argv[1], 'rb').read().split(b'\\n')[:-1]:\n"
      "    try: json.loads(line.decode('utf-8'))\n"
      "    except Exception as e: bad += 1; print(line, e)\n"
      "print('bad', bad)\n",
      "", path);
  EXPECT_EQ(out, "bad 0\n");
}

}  // namespace
