// Row files: both forms read and written by python3 as the peer, encrypted
// cells checked with openssl, loading with index.txt, damaged files, failed
// writes, the standby and replication.
#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <sstream>

#include "db/record_hooks.h"
#include "db/row_file.h"
#include "db/settings/registry.h"
#include "db/table.h"
#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "tests/crypto/openssl_enc_peer.h"
#include "tests/db/table_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_peer.h"

using namespace table_test;

namespace {

// Python's view of a row file: one line per cell, in file order:
// name TAB hex(value as stored) TAB encrypted flag (XML) or hex(header) (TLVB).
const char* const python_row_reader = R"(
import sys, struct
import xml.etree.ElementTree as ET
path = sys.argv[1]
data = open(path, 'rb').read()
if data[:4] == b'TLVB':
    i = 4
    while i < len(data):
        (h,) = struct.unpack('>H', data[i:i+2]); i += 2
        n = h & 0x7fff
        name = data[i:i+n].decode('utf-8'); i += n
        (m,) = struct.unpack('>I', data[i:i+4]); i += 4
        value = data[i:i+m]; i += m
        assert len(value) == m
        print(name + '\t' + value.hex() + '\t%04x' % h)
else:
    root = ET.fromstring(data)
    print('root\t' + root.tag.encode('utf-8').hex() + '\t' + str(len(root)))
    for child in root:
        print(child.tag + '\t' + (child.text or '').encode('utf-8').hex() + '\t' + child.get('encrypted', ''))
)";

struct file_cell {
  std::string name;
  std::string value;
  std::string flag;
};

std::vector<file_cell> python_cells(const std::string& path) {
  std::vector<file_cell> out;
  int status = -1;
  std::string text = python_peer::script_output(python_row_reader, "", path, &status);
  EXPECT_EQ(status, 0) << text;
  for (const std::string& line : lines_of(text)) {
    std::stringstream in(line);
    file_cell c;
    std::string hex;
    std::getline(in, c.name, '\t');
    std::getline(in, hex, '\t');
    std::getline(in, c.flag, '\t');
    c.value = python_peer::from_hex(hex);
    out.push_back(c);
  }
  return out;
}

// The cell key as python derives it from the two settings.
std::string python_cell_key() {
  std::string script =
      "import base64, sys\n"
      "r = base64.b64decode(sys.argv[1])\n"
      "m = bytes.fromhex(sys.argv[2])\n"
      "print(bytes(a ^ b for a, b in zip(r, m)).hex())\n";
  std::string out = python_peer::script_output(
      script, "", "'" + to_std(ctrl_read_registry(reg_random)) + "' " + to_std(ctrl_read_cell_key_mask()));
  return python_peer::from_hex(lines_of(out).empty() ? "" : lines_of(out)[0]);
}

std::string openssl_decrypt(const std::string& key, const std::string& stored) {
  std::vector<std::string> out;
  if (stored.size() <= 16) return "";
  if (!openssl_enc_peer::run_batch({{"aes-128-cfb", key, stored.substr(0, 16), "-d", stored.substr(16)}}, out))
    return "<openssl failed>";
  return out[0];
}

std::string openssl_encrypt(const std::string& key, const std::string& iv, const std::string& text) {
  std::vector<std::string> out;
  if (!openssl_enc_peer::run_batch({{"aes-128-cfb", key, iv, "", text}}, out)) return "<openssl failed>";
  return out[0];
}

bool peers_present() { return python_peer::available() && python_peer::on_path("openssl"); }

class RowFile : public table_dir {
 protected:
  void TearDown() override {
    replication_enabled = false;
    set_file_write_fault(0);
    table_dir::TearDown();
  }

  // Columns b, a (encrypted), ab, z (encrypted), empty: declared out of name order.
  void declare(table& t) {
    t.add_column(s("b"));
    t.add_column(s("a"), false, true);
    t.add_column(s("ab"), true);
    t.add_column(s("z"), false, true);
    t.add_column(s("empty"));
  }
};

TEST_F(RowFile, NextIdFromIndexFile) {
  struct {
    const char* text;  // null: no file
    int32_t next_id;
  } cases[] = {{"57", 57}, {" 12", 12}, {"\t9\n", 9}, {"0", 1}, {"-4", 1}, {"abc", 1}, {"", 1}, {nullptr, 1}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    const std::string name = "t" + std::to_string(n++);
    ASSERT_EQ(mkdir(dir.file(name).c_str(), 0700), 0);
    if (c.text) dir.write(name + "/index.txt", c.text);
    table t;
    t.load(s(dir.file(name)));
    EXPECT_EQ(t.next_id, c.next_id);
    EXPECT_EQ(t.saved_next_id, 0);
  }
}

TEST_F(RowFile, OnlyNumberedXmlFilesAreRows) {
  ASSERT_EQ(mkdir(dir.file("t").c_str(), 0700), 0);
  for (const char* name : {"3.xml", "17.xml", "index.txt", "x.xml", "12.xml.bak", "12.XML", "-3.xml", "0.xml",
                           ".5.xml.abc123"})
    dir.write(std::string("t/") + name, "TLVB");
  ASSERT_EQ(mkdir(dir.file("t/5.xml").c_str(), 0700), 0) << "a directory is no row file";
  ASSERT_EQ(symlink("3.xml", dir.file("t/4.xml").c_str()), 0) << "a link to a file is";
  std::vector<int32_t> ids;
  list_row_files(s(dir.file("t")), ids);
  EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()), (std::set<int32_t>{3, 4, 17}));
  ::remove(dir.file("t/4.xml").c_str());
  log_capture log(9);
  table t;
  t.add_column(s("a"));
  t.load(table_name("t"));
  EXPECT_TRUE(log.has("Read table " + dir.file("t") + " (2 entries)", 8));
  EXPECT_TRUE(t.row_exists(3));
  EXPECT_TRUE(t.row_exists(17));
  EXPECT_EQ(t.next_id, 18);
  dir.write("t/007.xml", "TLVB");
  ids.clear();
  list_row_files(s(dir.file("t")), ids);
  EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()), (std::set<int32_t>{3, 7, 17}));
}

TEST_F(RowFile, XmlRowsReadByPython) {
  if (!peers_present()) GTEST_SKIP() << "python3 or openssl missing";
  table t;
  declare(t);
  t.load(table_name("xmlrows"));
  const std::string tricky = "A & B <\"q'> \xc3\xa9t\xc3\xa9";
  t.set(5, s("b"), s(tricky), false, false);
  t.set(5, s("a"), s("top secret"), false, false);
  t.set(5, s("ab"), s("plain"), true, true);
  const std::string path = row_path(t, 5);
  const std::string raw = file_text(path);
  EXPECT_EQ(raw.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<row>", 0), 0u) << raw;
  EXPECT_NE(raw.find("&amp;"), std::string::npos);
  EXPECT_EQ(raw.back(), '>') << "no trailing line break";
  std::vector<file_cell> cells = python_cells(path);
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[0].name, "root");
  EXPECT_EQ(cells[0].value, "row");
  EXPECT_EQ(cells[0].flag, "4") << "the empty plain cell is left out";
  EXPECT_EQ(cells[1].name, "a");
  EXPECT_EQ(cells[2].name, "ab");
  EXPECT_EQ(cells[3].name, "b");
  EXPECT_EQ(cells[4].name, "z");
  EXPECT_EQ(cells[1].flag, "true");
  EXPECT_EQ(cells[2].flag, "");
  EXPECT_EQ(cells[2].value, "plain");
  EXPECT_EQ(cells[3].value, tricky);
  EXPECT_EQ(cells[4].flag, "true");
  EXPECT_EQ(cells[4].value.size(), 24u) << "an empty encrypted cell holds its IV";
  const std::string key = python_cell_key();
  ASSERT_EQ(key.size(), 16u);
  EXPECT_EQ(to_std(cell_encryption_key()), key);
  EXPECT_EQ(openssl_decrypt(key, to_std(base64_decode(s(cells[1].value)))), "top secret");
  EXPECT_EQ(openssl_decrypt(key, to_std(base64_decode(s(cells[4].value)))), "");
}

TEST_F(RowFile, BinaryRowsReadByPython) {
  if (!peers_present()) GTEST_SKIP() << "python3 or openssl missing";
  table t;
  t.set_binary();
  declare(t);
  t.add_column(s("key"), false, true);
  t.load(table_name("binrows"));
  const std::string bytes("raw\0<&>\xff", 8);
  t.set(9, s("b"), s(bytes), false, false);
  t.set(9, s("key"), s("k3y"), false, false);
  t.set(9, s("ab"), s("x"), true, true);
  const std::string path = row_path(t, 9);
  EXPECT_EQ(file_text(path).substr(0, 4), "TLVB");
  std::vector<file_cell> cells = python_cells(path);
  ASSERT_EQ(cells.size(), 5u);
  const char* names[] = {"a", "ab", "b", "key", "z"};
  const char* headers[] = {"8001", "0002", "0001", "8003", "8001"};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(cells[i].name, names[i]);
    EXPECT_EQ(cells[i].flag, headers[i]);
  }
  EXPECT_EQ(cells[2].value, bytes) << "binary values are stored as they are";
  EXPECT_EQ(cells[0].value.size(), 16u);
  const std::string key = python_cell_key();
  EXPECT_EQ(openssl_decrypt(key, cells[3].value), "k3y");
  EXPECT_EQ(openssl_decrypt(key, cells[0].value), "");
}

TEST_F(RowFile, RowsWrittenByPythonLoad) {
  if (!peers_present()) GTEST_SKIP() << "python3 or openssl missing";
  const std::string key = to_std(cell_encryption_key());
  const std::string iv = "0123456789abcdef";
  const std::string sealed = iv + openssl_encrypt(key, iv, "from python");
  ASSERT_EQ(sealed.size(), 16u + 11u);
  ASSERT_EQ(mkdir(dir.file("peer").c_str(), 0700), 0);
  std::string script =
      "import sys, struct, base64\n"
      "import xml.etree.ElementTree as ET\n"
      "d = sys.argv[1]\n"
      "sealed = bytes.fromhex(sys.argv[2])\n"
      "root = ET.Element('row')\n"
      "ET.SubElement(root, '_id').text = base64.b64encode(bytes(range(12))).decode()\n"
      "ET.SubElement(root, 'b').text = 'x < y & \"z\"'\n"
      "ET.SubElement(root, 'unknown').text = 'dropped'\n"
      "e = ET.SubElement(root, 'a'); e.set('encrypted', 'true'); e.text = base64.b64encode(sealed).decode()\n"
      "ET.SubElement(root, 'ab')\n"
      "ET.ElementTree(root).write(d + '/4.xml', encoding='utf-8', xml_declaration=True)\n"
      "def cell(name, value, enc=False):\n"
      "    n = name.encode()\n"
      "    return struct.pack('>H', len(n) | (0x8000 if enc else 0)) + n + struct.pack('>I', len(value)) + value\n"
      "open(d + '/6.xml', 'wb').write(b'TLVB' + cell('_id', bytes(range(20, 32))) + cell('ab', b'bin')"
      " + cell('a', sealed, True) + cell('', b'nameless'))\n"
      "open(d + '/index.txt', 'w').write('3')\n";
  int status = -1;
  std::string out = python_peer::script_output(script, "", dir.file("peer") + " " + python_peer::to_hex(sealed), &status);
  ASSERT_EQ(status, 0) << out;
  table t;
  declare(t);
  t.load(table_name("peer"));
  EXPECT_EQ(to_std(t.get(4, s("b"))), "x < y & \"z\"");
  EXPECT_EQ(to_std(t.get(4, s("a"))), "from python");
  EXPECT_TRUE(t.get(4, s("ab")).empty());
  EXPECT_EQ(to_std(t.get(6, s("ab"))), "bin");
  EXPECT_EQ(to_std(t.get(6, s("a"))), "from python");
  EXPECT_EQ(to_std(t.object_id(4)), std::string("\0\1\2\3\4\5\6\7\10\11\12\13", 12));
  EXPECT_EQ(to_std(t.find_object_id(t.object_id(6))), "6");
  EXPECT_EQ(t.next_id, 7) << "index.txt said 3, the rows go to 6";
  EXPECT_FALSE(t.peek_row(4).changed) << "rows read at start are not changed";
  EXPECT_EQ(to_std(t.indexes.at(t.column_number(s("ab"))).at(s("bin")).to_json()), "[6]");
  expect_indexes(t);
  // The dropped column is still in the file until the row is saved again.
  EXPECT_EQ(to_std(load_row_file(t, 4, s("unknown"))), "dropped");
  EXPECT_EQ(to_std(load_row_file(t, 4, s("a"))), "from python");
  std::map<str, str> cells = parse_row_text(read_file(s(dir.file("peer/6.xml"))));
  EXPECT_EQ(to_std(cells[s("a")]), "from python");
  EXPECT_EQ(to_std(cells[s("_id")]), std::string("\24\25\26\27\30\31\32\33\34\35\36\37", 12));
  EXPECT_EQ(cells.count(s("")), 0u);
}

// Written rows come back whole in a fresh table object, in both forms.
TEST_F(RowFile, RestartReadsEveryRowBack) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "xml");
    const char* name = binary ? "restart_bin" : "restart_xml";
    std::mt19937 rng(binary ? 3 : 4);
    auto random_text = [&]() {
      std::string text;
      const int n = static_cast<int>(rng() % 12);
      const std::string alphabet = binary ? std::string("ab\0\xff<&>\"'\r\n", 11) : "ab <&>\"' \xc3\xa9\t";
      for (int i = 0; i < n; i++) text += alphabet[rng() % alphabet.size()];
      return text;
    };
    replication_enabled = binary;
    {
      table t;
      if (binary) t.set_binary();
      declare(t);
      t.load(table_name(name));
      for (int i = 0; i < 60; i++) {
        const int32_t id = static_cast<int32_t>(1 + rng() % 3000);
        t.set(id, s("b"), s(random_text()), false, false);
        t.set(id, s("a"), s(random_text()), false, false);
        t.set(id, s("ab"), s(random_text()), true, false);
      }
      t.create_row(true);
      t.delete_row(contents(t).begin()->first);
      const auto before = contents(t);
      const int32_t next = t.next_id;
      std::map<int32_t, std::string> object_ids;
      for (const auto& row : before) object_ids[row.first] = to_std(t.object_id(row.first));
      table again;
      if (binary) again.set_binary();
      declare(again);
      again.load(table_name(name));
      EXPECT_EQ(contents(again), before);
      EXPECT_EQ(again.next_id, next);
      expect_indexes(again);
      for (const auto& row : before) {
        EXPECT_EQ(to_std(again.object_id(row.first)), object_ids[row.first]);
        if (binary) {
          EXPECT_EQ(to_std(again.find_object_id(again.object_id(row.first))), std::to_string(row.first));
        }
      }
      // Loading the same object again starts over with the same rows.
      t.load(table_name(name));
      EXPECT_EQ(contents(t), before);
      expect_indexes(t);
    }
  }
}

TEST_F(RowFile, DamagedFilesAreRejectedWhole) {
  table source;
  declare(source);
  source.add_column(s("long"));
  source.load(table_name("src"));
  source.set_binary();
  source.set(1, s("b"), s("value"), false, false);
  source.set(1, s("long"), s(std::string(300, 'L')), true, false);
  const std::string binary = file_text(row_path(source, 1));
  source.binary = false;
  source.mark_changed(1);
  source.save_row(1, false);
  const std::string xml = file_text(row_path(source, 1));
  ASSERT_GT(binary.size(), 330u);

  // A cut exactly between two cell records leaves a shorter row that the
  // form cannot tell apart; every other cut is caught.
  std::set<size_t> boundaries;
  for (size_t at = 4; at < binary.size();) {
    boundaries.insert(at);
    const size_t name_length = ((static_cast<unsigned char>(binary[at]) & 0x7f) << 8) | static_cast<unsigned char>(binary[at + 1]);
    const size_t value_at = at + 2 + name_length;
    const size_t value_length = (static_cast<size_t>(static_cast<unsigned char>(binary[value_at])) << 24) |
                                (static_cast<size_t>(static_cast<unsigned char>(binary[value_at + 1])) << 16) |
                                (static_cast<size_t>(static_cast<unsigned char>(binary[value_at + 2])) << 8) |
                                static_cast<unsigned char>(binary[value_at + 3]);
    at = value_at + 4 + value_length;
  }
  EXPECT_EQ(boundaries.size(), 4u) << "a, b, long, z";
  std::vector<std::pair<std::string, std::string>> damaged;
  for (size_t cut = 5; cut < binary.size(); cut++)
    if (!boundaries.count(cut)) damaged.emplace_back(binary.substr(0, cut), "cut binary");
  for (size_t cut = 1; cut < xml.size(); cut++) damaged.emplace_back(xml.substr(0, cut), "cut xml");
  for (const char* garbage :
       {"hello", "<notrow><b>x</b></notrow>", "<row><b>x</c></row>", "<row><b><c>x</c></b></row>",
        "<row>stray<b>x</b></row>", "<row><b a=>x</b></row>", "<row><b>x</b></row>trailing", "<row",
        "<?xml version=\"1.0\"", "<row/><row/>"})
    damaged.emplace_back(garbage, "garbage");

  for (const auto& d : damaged) {
    SCOPED_TRACE(d.second + " of " + std::to_string(d.first.size()) + " bytes");
    std::vector<row_cell> cells;
    log_capture log(2);
    EXPECT_EQ(parse_row_cells(s(d.first), s("p"), cells), row_form_none);
    EXPECT_TRUE(cells.empty());
    EXPECT_EQ(log.count(), 1u);
  }
  // Loaded from disk: no row, one line, and the id is never handed out.
  ASSERT_EQ(mkdir(dir.file("damaged").c_str(), 0700), 0);
  dir.write("damaged/1.xml", xml);
  dir.write("damaged/8.xml", binary.substr(0, binary.size() - 3));
  dir.write("damaged/9.xml", xml.substr(0, xml.size() - 1));
  log_capture log(2);
  table t;
  declare(t);
  t.add_column(s("long"));
  t.load(table_name("damaged"));
  EXPECT_TRUE(t.row_exists(1));
  EXPECT_FALSE(t.row_exists(8));
  EXPECT_FALSE(t.row_exists(9));
  EXPECT_TRUE(log.has("Row file " + dir.file("damaged/8.xml") + " is cut short, ignoring it", 2));
  EXPECT_TRUE(log.has("Row file " + dir.file("damaged/9.xml") + " is not a valid row document, ignoring it", 2));
  EXPECT_EQ(t.next_id, 10);
  EXPECT_EQ(t.create_row(false), 10);
  EXPECT_EQ(file_text(dir.file("damaged/8.xml")), binary.substr(0, binary.size() - 3)) << "left for inspection";
}

TEST_F(RowFile, PlainXmlVariantsStillRead) {
  struct {
    const char* text;
    const char* b;
  } cases[] = {
      {"<row/>", ""},
      {"<row></row>", ""},
      {"<?xml version='1.0' encoding='utf-8'?>\n<row>\n  <b>one</b>\n</row>\n", "one"},
      {"\xef\xbb\xbf<row><!-- note --><b x='1'>t&amp;t</b><ab/></row>", "t&t"},
      {"<row><b></b></row>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<row_cell> cells;
    log_capture log(2);
    EXPECT_EQ(parse_row_cells(s(c.text), s("p"), cells), row_form_xml);
    EXPECT_EQ(log.count(), 0u);
    std::string b;
    for (const row_cell& cell : cells)
      if (to_std(cell.name) == "b") b = to_std(cell.value);
    EXPECT_EQ(b, c.b);
  }
}

TEST_F(RowFile, UnusualColumnNamesReadBack) {
  const std::string odd = "na\xc3\xafve[1]";
  table t;
  t.add_column(s(odd));
  t.load(table_name("odd"));
  t.set(2, s(odd), s("v"), true, false);
  table again;
  again.add_column(s(odd));
  again.load(table_name("odd"));
  EXPECT_EQ(to_std(again.get(2, s(odd))), "v");
}

TEST_F(RowFile, NextIdCoversEveryRowFile) {
  ASSERT_EQ(mkdir(dir.file("ids").c_str(), 0700), 0);
  dir.write("ids/index.txt", "2");
  dir.write("ids/7.xml", "TLVB");
  dir.write("ids/1.xml", "TLVB");
  table t;
  declare(t);
  t.load(table_name("ids"));
  EXPECT_EQ(t.next_id, 8);
  EXPECT_EQ(t.create_row(true), 8);
  EXPECT_EQ(file_text(dir.file("ids/index.txt")), "9");
}

TEST_F(RowFile, FailedWriteKeepsTheRowChanged) {
  static int notified;
  notified = 0;
  table t;
  declare(t);
  t.load(table_name("fail"));
  t.set_on_change([](const str&, int32_t) { notified++; });
  t.set(2, s("b"), s("first"), true, true);
  ASSERT_EQ(notified, 1);
  set_file_write_fault(1);
  log_capture log(2);
  EXPECT_FALSE(t.set(2, s("b"), s("second"), true, true));
  EXPECT_TRUE(t.peek_row(2).changed);
  EXPECT_EQ(notified, 1) << "no callback for a row that was not saved";
  EXPECT_TRUE(log.has("Could not write " + row_path(t, 2), 1));
  EXPECT_EQ(to_std(parse_row_text(read_file(s(row_path(t, 2))))[s("b")]), "first") << "old file intact";
  set_file_write_fault(0);
  EXPECT_TRUE(t.save_row(2, true));
  EXPECT_FALSE(t.peek_row(2).changed);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(to_std(parse_row_text(read_file(s(row_path(t, 2))))[s("b")]), "second");
}

TEST_F(RowFile, FilesAreForTheOwnerOnly) {
  table t;
  declare(t);
  t.load(table_name("modes"));
  t.set(3, s("a"), s("secret"), true, true);
  EXPECT_EQ(mode_of(row_path(t, 3)), 0600);
  EXPECT_EQ(mode_of(dir.file("modes/index.txt")), 0600);
  EXPECT_EQ(file_text(dir.file("modes/index.txt")), "4");
}

TEST_F(RowFile, EveryWriteTakesAFreshIv) {
  table t;
  declare(t);
  t.load(table_name("iv"));
  t.set(1, s("a"), s("same"), true, false);
  const std::string first = file_text(row_path(t, 1));
  t.mark_changed(1);
  t.save_row(1, false);
  const std::string second = file_text(row_path(t, 1));
  EXPECT_NE(first, second);
  EXPECT_EQ(to_std(load_row_file(t, 1, s("a"))), "same");
  // The cipher itself: IV plus a ciphertext as long as the text.
  for (int n : {0, 1, 15, 16, 17, 100}) {
    const str text = str::str_repeat('q', n);
    const str sealed = encrypt_cell(text);
    EXPECT_EQ(sealed.length(), 16 + n);
    EXPECT_EQ(decrypt_cell(sealed), text);
  }
  EXPECT_TRUE(decrypt_cell(s("short")).empty());
}

TEST_F(RowFile, MemoryOnlyTableWritesNothing) {
  ASSERT_EQ(mkdir(dir.file("mem").c_str(), 0700), 0);
  dir.write("mem/index.txt", "40");
  dir.write("mem/3.xml", "TLVB");
  table t(false);
  declare(t);
  t.load(table_name("mem"));
  EXPECT_EQ(t.next_id, 40) << "index.txt is still read";
  EXPECT_FALSE(t.row_exists(3)) << "no rows are read";
  t.set(50, s("b"), s("x"), true, true);
  t.create_row(true);
  t.delete_row(3);
  t.clear();
  EXPECT_EQ(file_text(dir.file("mem/index.txt")), "40");
  EXPECT_TRUE(exists(dir.file("mem/3.xml")));
  EXPECT_FALSE(exists(dir.file("mem/50.xml")));
}

TEST_F(RowFile, StandbyReadsAndWritesNothing) {
  table t;
  declare(t);
  t.load(table_name("standby"));
  t.set(1, s("b"), s("stored"), true, true);
  set_failover_state(true, true);
  t.load(table_name("standby"));
  EXPECT_FALSE(t.row_exists(1));
  EXPECT_EQ(t.next_id, 2) << "the id file is read";
  t.set(1, s("b"), s("changed"), true, true);
  t.set(5, s("b"), s("new"), true, true);
  EXPECT_TRUE(t.peek_row(5).changed) << "stays changed until it can be written";
  EXPECT_FALSE(exists(row_path(t, 5)));
  EXPECT_EQ(file_text(dir.file("standby/index.txt")), "2");
  EXPECT_EQ(to_std(load_row_file(t, 1, s("b"))), "stored");
  // Taking over loads every table again.
  set_failover_state(true, false);
  t.load(table_name("standby"));
  EXPECT_EQ(to_std(t.get(1, s("b"))), "stored");
}

TEST_F(RowFile, ReplicationGivesObjectIds) {
  replication_enabled = true;
  table t;
  t.set_binary();
  declare(t);
  t.load(table_name("repl"));
  const uint32_t now = static_cast<uint32_t>(time(nullptr));
  t.set(4, s("b"), s("x"), true, true);
  const str id = t.object_id(4);
  ASSERT_EQ(id.length(), 12);
  const uint32_t stamp = bytes_to_uint_be(id.left(4));
  EXPECT_LE(now - 2, stamp);
  EXPECT_LE(stamp, now + 2);
  EXPECT_EQ(to_std(t.find_object_id(id)), "4");
  const std::string raw = file_text(row_path(t, 4));
  EXPECT_EQ(raw.substr(0, 9), std::string("TLVB\0\3_id", 9)) << "the object id comes first";
  t.set(5, s("b"), s("y"), true, true);
  EXPECT_NE(t.object_id(5), id);
  // An explicit id replaces the old one in the lookup.
  const str mine("\1\1\1\1\2\2\2\2\3\3\3\3", 12);
  EXPECT_TRUE(t.set_object_id(4, mine));
  EXPECT_TRUE(t.find_object_id(id).empty());
  EXPECT_EQ(to_std(t.find_object_id(mine)), "4");
  EXPECT_EQ(to_std(parse_row_text(read_file(s(row_path(t, 4))))[s("_id")]), to_std(mine));
  t.delete_row(4);
  EXPECT_TRUE(t.find_object_id(mine).empty());
  EXPECT_TRUE(t.set_object_id(4, mine)) << "a missing row is left alone";
  EXPECT_TRUE(t.find_object_id(mine).empty());
  // Without replication no id is given.
  replication_enabled = false;
  t.set(6, s("b"), s("z"), true, true);
  EXPECT_TRUE(t.object_id(6).empty());
}

TEST_F(RowFile, SavesOfUnchangedAndDeletedRows) {
  static std::vector<int32_t> calls;
  calls.clear();
  table t;
  declare(t);
  t.load(table_name("saves"));
  t.set_on_change([](const str&, int32_t id) { calls.push_back(id); });
  t.set(3, s("b"), s("x"), true, false);
  ASSERT_TRUE(exists(row_path(t, 3)));
  ::remove(row_path(t, 3).c_str());
  EXPECT_TRUE(t.save_row(3, true));
  EXPECT_FALSE(exists(row_path(t, 3))) << "an unchanged row is not written";
  EXPECT_EQ(calls, std::vector<int32_t>{3}) << "but the callback runs";
  t.mark_changed(3);
  t.save_row(3, false);
  ASSERT_TRUE(exists(row_path(t, 3)));
  t.delete_row(3);
  EXPECT_FALSE(exists(row_path(t, 3)));
  log_capture log(9);
  EXPECT_TRUE(t.save_row(3, false));
  EXPECT_EQ(log.count(), 0u) << "saving a deleted row again is silent";
}

TEST_F(RowFile, UnnamedTableWritesNoFiles) {
  table t;
  declare(t);
  t.set(1, s("b"), s("x"), true, true);
  t.create_row(true);
  EXPECT_TRUE(t.peek_row(1).changed);
  EXPECT_FALSE(exists("/1.xml"));
  EXPECT_FALSE(exists("/index.txt"));
}

}  // namespace
