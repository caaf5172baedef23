// Record ids: when rows receive one, how the row files carry it, and how
// record-id mode follows setting replication_server at each settings load.
#include <gtest/gtest.h>

#include <string>

#include "db/data/database_load.h"
#include "db/disk_table.h"
#include "db/record_hooks.h"
#include "db/row_file.h"
#include "db/settings/registry.h"
#include "db/settings/settings_load.h"
#include "foundation/encoding.h"
#include "foundation/file_util.h"
#include "tests/db/table_fixture.h"
#include "tests/support/python_peer.h"

namespace {

using namespace table_test;

class RecordIds : public table_dir {
 protected:
  void TearDown() override {
    replication_enabled = false;
    settings_file = str("pbx.xml");
    table_dir::TearDown();
  }
  void declare(table& t) {
    t.add_column(s("name"));
    t.add_column(s("pin"), false, true);
  }
  // Loads a settings file whose replication_server is the given value.
  void load_settings(const std::string& server) {
    const std::string path = dir.file("pbx.xml");
    ASSERT_TRUE(write_file_text(path, "<pbx-config><random>AAECAwQFBgcICQoLDA0ODw==</random>"
                                      "<replication_server>" + server +
                                      "</replication_server></pbx-config>"));
    settings_file = s(path);
    load_registry();
  }
};

// The XML file as python's ElementTree reads it: the first child's tag, its
// text, and the hex of the text's base64 decoding.
std::string first_child(const std::string& path) {
  return python_peer::script_output(
      "import sys, base64, xml.etree.ElementTree as ET\n"
      "row = ET.parse(sys.argv[1]).getroot()\n"
      "first = list(row)[0]\n"
      "print(row.tag, first.tag, first.text, base64.b64decode(first.text, validate=True).hex())\n",
      "", "'" + path + "'");
}

TEST_F(RecordIds, ModeFollowsTheSettingOnlyAtASettingsLoad) {
  load_settings("");
  EXPECT_FALSE(replication_enabled);
  ctrl_write_registry(reg_replication_server, s("db.example.com"), false);
  EXPECT_FALSE(replication_enabled) << "a change while running waits for the next load";
  table t;
  declare(t);
  t.load(table_name("before"));
  t.set(1, s("name"), s("x"), true, true);
  EXPECT_TRUE(t.object_id(1).empty());

  load_settings("db.example.com");
  EXPECT_TRUE(replication_enabled);
  ctrl_write_registry(reg_replication_server, str(), false);
  EXPECT_TRUE(replication_enabled) << "clearing it does not stop ids until the next load";
  t.set(2, s("name"), s("y"), true, true);
  EXPECT_EQ(t.object_id(2).length(), 12);

  load_settings("");
  EXPECT_FALSE(replication_enabled);
}

TEST_F(RecordIds, XmlRowFileCarriesTheIdFirstAndKeepsIt) {
  replication_enabled = true;
  table t;
  declare(t);
  t.load(table_name("xml"));
  t.set(3, s("name"), s("alpha"), false, false);
  t.set(3, s("pin"), s("1234"), true, false);
  const str id = t.object_id(3);
  ASSERT_EQ(id.length(), 12);
  const std::string text = file_text(row_path(t, 3));
  const std::string expected_element = "<_id>" + to_std(base64_encode(id, 100)) + "</_id>";
  const size_t at = text.find("<row>");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + 5, expected_element.size()), expected_element) << text;
  EXPECT_EQ(expected_element.size(), 5 + 16 + 6u) << "16 base64 characters";

  if (python_peer::available()) {
    EXPECT_EQ(first_child(row_path(t, 3)),
              "row _id " + to_std(base64_encode(id, 100)) + " " + python_peer::to_hex(to_std(id)) + "\n");
  }

  t.set(3, s("name"), s("beta"), true, false);
  EXPECT_EQ(t.object_id(3), id) << "a later save writes the same id";
  EXPECT_NE(file_text(row_path(t, 3)).find(expected_element), std::string::npos);

  table again;
  declare(again);
  again.load(table_name("xml"));
  EXPECT_EQ(again.object_id(3), id) << "read back byte for byte";
  EXPECT_EQ(to_std(again.get(3, s("pin"))), "1234");
}

// A row file written while ids were on keeps its id when read and written
// back with them off.
TEST_F(RecordIds, IdSurvivesReadAndWriteWithTheModeOff) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "xml");
    const char* name = binary ? "kept_bin" : "kept_xml";
    replication_enabled = true;
    str id;
    {
      table t;
      if (binary) t.set_binary();
      declare(t);
      t.load(table_name(name));
      t.set(7, s("name"), s("first"), true, false);
      id = t.object_id(7);
      ASSERT_EQ(id.length(), 12);
      if (binary) {
        // Right after the magic, laid out like a cell: name length 3 with
        // the encrypted bit clear, "_id", value length 12, the raw id.
        const std::string file = file_text(row_path(t, 7));
        EXPECT_EQ(file.substr(0, 4 + 2 + 3 + 4), std::string("TLVB\x00\x03_id\x00\x00\x00\x0c", 13));
        EXPECT_EQ(file.substr(13, 12), to_std(id));
      }
    }
    replication_enabled = false;
    table t;
    if (binary) t.set_binary();
    declare(t);
    t.load(table_name(name));
    ASSERT_EQ(t.object_id(7), id);
    t.set(7, s("name"), s("second"), true, false);
    t.set(8, s("name"), s("new"), true, false);
    EXPECT_TRUE(t.object_id(8).empty()) << "no new id with the mode off";
    const std::map<str, str> cells = parse_row_text(read_file(s(row_path(t, 7))));
    const str stored = cells.count(s("_id")) ? cells.at(s("_id")) : str();
    EXPECT_EQ(binary ? stored : base64_decode(stored), id);
    EXPECT_EQ(to_std(cells.at(s("name"))), "second");
  }
}

TEST_F(RecordIds, UnstoredTablesAndOnDiskTablesGetNoNewId) {
  replication_enabled = true;
  table memory_only(false);
  declare(memory_only);
  memory_only.load(table_name("volatile"));
  memory_only.set(1, s("name"), s("x"), true, true);
  EXPECT_TRUE(memory_only.object_id(1).empty());

  disk_table on_disk;
  on_disk.add_column(s("name"), true);
  on_disk.read(table_name("ondisk"));
  const int32_t row = on_disk.create_row(false);
  on_disk.set(row, s("name"), s("y"), true);
  EXPECT_TRUE(on_disk.object_id(row).empty());
  const std::string file = file_text(to_std(table_name("ondisk")) + "/" + std::to_string(row) + ".xml");
  EXPECT_EQ(file.rfind("TLVB", 0), 0u) << "the row was written";
  EXPECT_EQ(file.find("_id"), std::string::npos);
}

}  // namespace
