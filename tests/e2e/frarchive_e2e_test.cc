// frarchive on the archive a running fremu leaves: verify passes it, with
// and without the identity memory, and finds what is damaged on purpose;
// show lists the documents and prints one with its items named; export
// writes them all as JSON under the fiscal data format's tag numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "board/local_time.h"
#include "encoding/coding.h"
#include "encoding/tlv.h"
#include "tests/e2e/register_script.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace register_script;

// Runs frarchive as a separate program on archive files and checks its exit status and what it
// prints, as exact text or as parsed JSON. Tests on the fixture mostly drive a register through a
// fixed script, wait for it to stop and then read the file it left; the damage tests change chosen
// bytes between those two steps. One test takes an archive from frarchive's own generate command
// and needs no register. Parsed exports are searched with small helpers that return pointers into
// the JSON, so the parsed value must outlive them. ShapeCheck walks an export member by member and
// gathers its faults in a list.
class FrarchiveTest : public RegisterScript {
 protected:
  // Registration, shift 1 with a deposit, a sale of 251.00, a withdrawal of
  // the whole drawer and its close: documents 1 to 6. Then the register
  // stops.
  void aShift() {
    // The tests rely on this order: fiscalization is document 1, shift open 2, the deposit 3, the
    // receipt 4, the withdrawal 5 and the shift close 6. A step added in between would shift the
    // descriptor offsets and the expected numbers below.
    registerAndOpenShift();
    ASSERT_EQ(0, ask(162, service()));
    // Amounts are sent in hundredths, so 50000 is the 500.00 that show and export later print for
    // document 3.
    ASSERT_EQ(0, ask(163, le64(50000)));
    ASSERT_EQ(0, ask(21, service({0})));
    // Two at 125.50 make the 251.00 that the export test expects as the total. The tax code 1 is
    // what export later gives as tax_index 1, 20.00 included.
    ASSERT_EQ(0, add(Tlv::stlv(11059, {Tlv::text(11030, "Tea"), Tlv::fvln(11023, Decimal(1, 2)),
                                       Tlv::vln(11079, 12550), Tlv::byte(11199, 1), Tlv::byte(11301, 1)})));
    // 300.00 is given against 251.00, so 49.00 is change and only 251.00 stays in the drawer.
    ASSERT_EQ(0, ask(22, concat({le64(30000), le64(0)})));
    ASSERT_EQ(0, ask(164, service()));
    // The drawer holds 50000 from the deposit and 25100 from the sale, 75100 together. A change to
    // either amount above has to be carried into this one.
    ASSERT_EQ(0, ask(165, le64(75100)));  // the whole drawer: a shift closes empty
    ASSERT_EQ(0, ask(19, service()));
    ASSERT_EQ(0, ask(20));
    // The register has to have ended before the tests read the file or write into it, and its exit
    // status 0 is part of the script. The ASSERT macros return from this function alone, which is
    // why it is void; a test that calls it goes on to its next line after a failure.
    ASSERT_EQ(0, r_->process().terminate());
  }

  ProgramRun frarchive(const std::vector<std::string>& args) { return runProgramCapturing(FRARCHIVE_PATH, args); }
  std::string eepromPath() const { return board_ + "/eeprom"; }
};

TEST_F(FrarchiveTest, VerifyPassesTheArchiveARegisterLeaves) {
  aShift();
  // The identity memory lets verify check the fiscal signs as well. With it the output is the
  // single result line; the run below without it has a note in front but still ends with status 0.
  const ProgramRun withKey = frarchive({"verify", archivePath(), "--eeprom", eepromPath()});
  EXPECT_EQ(0, withKey.status);
  EXPECT_EQ(archivePath() + ": sound, 6 documents\n", withKey.output);

  const ProgramRun without = frarchive({"verify", archivePath()});
  EXPECT_EQ(0, without.status);
  EXPECT_EQ("note: no identity memory given: the fiscal signs are not checked\n" + archivePath() +
                ": sound, 6 documents\n",
            without.output);

  const ProgramRun json = frarchive({"verify", archivePath(), "--eeprom", eepromPath(), "--json"});
  EXPECT_EQ(0, json.status);
  // The whole text is compared, not a parsed value, so the order of the members and the closing
  // line break are fixed here too.
  EXPECT_EQ("{\"file\":\"" + archivePath() + "\",\"documents\":6,\"sound\":true,\"findings\":[],\"notes\":[]}\n",
            json.output);
}

TEST_F(FrarchiveTest, VerifyFindsADamagedRecordAndDescriptor) {
  aShift();
  // A byte of the deposit's record (in its cashier name), then the fiscal
  // sign in the sale's descriptor.
  damageOnPurpose();
  // Descriptors lie one after another from kDescriptorTable, document n at index n - 1, so the
  // deposit, document 3, is at index 2. Eight bytes at offset 18 of a descriptor give the place of
  // its record in the file.
  const uint64_t depositRecord =
      decodeFixed64(readFileRange(archivePath(), kDescriptorTable + kDescriptorSize * 2 + 18, 8).data());
  ASSERT_TRUE(writeFileBytesAt(archivePath(), depositRecord + 20, {'X'}));
  Bytes sale = readFileRange(archivePath(), kDescriptorTable + kDescriptorSize * 3, kDescriptorSize);
  // Flipping one bit is sure to change the sign, whatever its value. The descriptor's check word
  // is left as it was, so it no longer fits.
  sale[11] ^= 1;
  ASSERT_TRUE(writeFileBytesAt(archivePath(), kDescriptorTable + kDescriptorSize * 3, sale));

  const ProgramRun run = frarchive({"verify", archivePath(), "--eeprom", eepromPath()});
  EXPECT_EQ(1, run.status);
  // Two changed bytes give three findings: the deposit fails once, on its record, while the sale
  // is reported for its descriptor's check word and again because the record cannot be read
  // through that descriptor.
  EXPECT_EQ("document 3: the stored record does not read back: readDocument 3 RECORD CHECK FAILED\n"
            "document 4: the descriptor's check word is wrong\n"
            "document 4: the stored record does not read back: readDocument 4 DESCRIPTOR CHECK FAILED\n" +
                archivePath() + ": 3 findings, 6 documents\n",
            run.output);
}

TEST_F(FrarchiveTest, ShowListsTheDocumentsAndPrintsOneWithItsItemsNamed) {
  aShift();
  const ProgramRun list = frarchive({"show", archivePath()});
  EXPECT_EQ(0, list.status);
  std::vector<std::string> kinds;
  // Takes the kind column from each line of the list: 15 characters from the ninth on, padded with
  // spaces when the kind is shorter. "cash withdrawal" fills the column exactly. Text after the
  // last line break would not be looked at.
  for (size_t start = 0, end; (end = list.output.find('\n', start)) != std::string::npos; start = end + 1) {
    kinds.push_back(list.output.substr(start + 8, 15));
  }
  EXPECT_EQ((std::vector<std::string>{"fiscalization  ", "shift open     ", "cash deposit   ", "receipt        ",
                                      "cash withdrawal", "shift close    "}),
            kinds);

  // The sign and the time differ from run to run, so the expected text is built from the stored
  // document and not written out.
  const StoredDocument deposit = stored(3);
  const ProgramRun one = frarchive({"show", archivePath(), "3"});
  EXPECT_EQ(0, one.status);
  char sign[16];
  // The sign is printed with ten digits and leading zeros: 1234567 becomes 0001234567. The largest
  // 32-bit value has ten digits as well, so the buffer of 16 has room for it and the closing null.
  snprintf(sign, sizeof sign, "%010u", deposit.sign);
  const std::string expectedStart = "document 3: cash deposit\n  time " +
                                    formatLocalTime(deposit.dateTime, "%Y-%m-%d %H:%M:%S") +
                                    ", shift 1, cashier 20, registration document 1, fiscal sign " + sign + "\n";
  EXPECT_EQ(expectedStart, one.output.substr(0, expectedStart.size()));
  EXPECT_NE(std::string::npos, one.output.find("\n  11040 document number: 3\n"));
  EXPECT_NE(std::string::npos, one.output.find("\n  11021 cashier: ЦТО\n"));
  EXPECT_NE(std::string::npos, one.output.find("\n  11031 cash: 500.00\n"));

  // A number past the last of the six documents is a failed lookup with status 1; an argument that
  // is not a number is a usage error with status 2.
  EXPECT_EQ(1, frarchive({"show", archivePath(), "7"}).status);
  EXPECT_EQ(2, frarchive({"show", archivePath(), "x"}).status);
}

using nlohmann::json;

// A free function because the test on a generated archive has no fixture, and so no frarchive()
// method to call.
ProgramRun exportWithSigns(const std::string& archive, const std::string& eeprom) {
  return runProgramCapturing(FRARCHIVE_PATH, {"export", archive, "--eeprom", eeprom});
}

// The item of a tag among items, or null.
const json* itemOf(const json& items, int tag) {
  // Looks at one level only and returns the first match, so in a receipt with several positions
  // 1059 gives the first of them. Items without a "tag" member count as -1 and are passed over.
  // The pointer is good only while the items live.
  for (const json& item : items) {
    if (item.value("tag", -1) == tag) return &item;
  }
  return nullptr;
}

// The item of the register's own name among items, or null.
const json* ownItemOf(const json& items, const std::string& own) {
  // Items under a format tag have no "own" member; they read as an empty name here and do not
  // match.
  for (const json& item : items) {
    if (item.value("own", "") == own) return &item;
  }
  return nullptr;
}

// Every item's storage tag, nested ones after their container's, from
// export's "tags" (a format tag plus 10000, or the storage tag of an item
// under the register's own name) or show's "items" (as stored).
void collectTags(const json& items, const char* nested, std::vector<int>* out) {
  for (const json& item : items) {
    // A storage tag is taken as it stands and goes before "tag". Otherwise the name of the nesting
    // member tells which output this is: with "value" it is export's, and 1059 becomes 11059; with
    // "items" it is show's, where 11059 is already the stored number.
    out->push_back(item.contains("storage_tag") ? item.at("storage_tag").get<int>()
                   : std::string(nested) == "value" ? item.at("tag").get<int>() + 10000
                                                    : item.at("tag").get<int>());
    // In an export "value" is also the member of plain items, as a string or a number, so only an
    // array is gone into.
    if (item.contains(nested) && item.at(nested).is_array()) collectTags(item.at(nested), nested, out);
  }
}

TEST_F(FrarchiveTest, ExportWritesEveryDocumentUnderTheFormatsTagsWithAmountsAsMoney) {
  aShift();
  const ProgramRun run = frarchive({"export", archivePath(), "--eeprom", eepromPath()});
  EXPECT_EQ(0, run.status);
  const json out = json::parse(run.output);
  EXPECT_EQ(archivePath(), out.at("file"));
  EXPECT_EQ(6, out.at("count"));
  EXPECT_EQ(json::array(), out.at("damaged"));
  const json& documents = out.at("documents");
  ASSERT_EQ(6u, documents.size());

  const std::vector<std::string> kinds = {"fiscalization",   "shift open",  "cash deposit", "receipt",
                                          "cash withdrawal", "shift close"};
  for (size_t i = 0; i < documents.size(); ++i) {
    const json& d = documents[i];
    const uint32_t n = static_cast<uint32_t>(i + 1);
    EXPECT_EQ(n, d.at("number"));
    EXPECT_EQ(kinds[i], d.at("kind"));
    // This call has to stay above the vector named stored that is declared further down in the
    // loop, which hides the fixture's method from there on.
    EXPECT_EQ(stored(n).sign, d.at("sign"));
    EXPECT_EQ(true, d.at("sign_verified")) << n;
    // The same items as show gives, each format tag the storage tag less
    // 10000.
    const json shown = json::parse(frarchive({"show", archivePath(), std::to_string(n), "--json"}).output);
    std::vector<int> exported, stored;
    collectTags(d.at("tags"), "value", &exported);
    collectTags(shown.at("items"), "items", &stored);
    // Both lists are in the order of the output with nested items after their container, so this
    // catches an item that is missing, added, moved or nested elsewhere, but says nothing of
    // values.
    EXPECT_EQ(stored, exported) << n;
    ASSERT_NE(nullptr, itemOf(d.at("tags"), 1040)) << n;
    // Item 1040 repeats the document's number inside its tags, so it must agree with "number"
    // outside them.
    EXPECT_EQ(n, itemOf(d.at("tags"), 1040)->at("value"));
  }

  const json& receipt = documents[3].at("tags");
  ASSERT_NE(nullptr, itemOf(receipt, 1020));
  EXPECT_EQ("total", itemOf(receipt, 1020)->at("name"));
  EXPECT_EQ("251.00", itemOf(receipt, 1020)->at("value"));
  EXPECT_EQ("251.00", itemOf(receipt, 1031)->at("value"));  // 300.00 given, the change taken off
  const json* position = itemOf(receipt, 1059);
  ASSERT_NE(nullptr, position);
  // A position is a container: its value is an array of items, searched with the same helpers as
  // the receipt's own level.
  const json& items = position->at("value");
  ASSERT_TRUE(items.is_array());
  EXPECT_EQ("Tea", itemOf(items, 1030)->at("value"));
  EXPECT_EQ("125.50", itemOf(items, 1079)->at("value"));
  // The quantity is written without needless decimals, "2" and not "2.00", unlike the money beside
  // it.
  EXPECT_EQ("2", itemOf(items, 1023)->at("value"));
  EXPECT_EQ("251.00", itemOf(items, 1043)->at("value"));
  // Taking 10000 from the stored 11199 would give 1199, which in the format means a rate, while
  // the register stores an index. The item therefore comes under the register's own name, with the
  // rate and mode beside it.
  EXPECT_EQ(nullptr, itemOf(items, 1199)) << "the tax code is no format rate";
  ASSERT_NE(nullptr, ownItemOf(items, "tax_index"));
  EXPECT_EQ(1, ownItemOf(items, "tax_index")->at("value"));
  EXPECT_EQ("20.00", ownItemOf(items, "tax_index")->at("rate"));
  EXPECT_EQ("included", ownItemOf(items, "tax_index")->at("mode"));
  ASSERT_NE(nullptr, itemOf(receipt, 1054));
  // The two numberings differ: the register's type 0 is the format's 1, and the stored 0 is kept
  // beside it as operation_type.
  EXPECT_EQ(1, itemOf(receipt, 1054)->at("value")) << "a sale is income";
  EXPECT_EQ(0, itemOf(receipt, 1054)->at("operation_type"));
  EXPECT_EQ("500.00", itemOf(documents[2].at("tags"), 1031)->at("value"));
  EXPECT_EQ("ЦТО", itemOf(documents[2].at("tags"), 1021)->at("value"));

  // Without the identity memory the signs are not checked; --json changes nothing.
  const ProgramRun plain = frarchive({"export", archivePath(), "--json"});
  EXPECT_EQ(0, plain.status);
  const json unchecked = json::parse(plain.output);
  ASSERT_EQ(6u, unchecked.at("documents").size());
  EXPECT_FALSE(unchecked.at("documents")[0].contains("sign_verified"));
  // The tags have to be the same with and without the identity memory; only the result of the sign
  // check depends on it.
  EXPECT_EQ(documents[3].at("tags"), unchecked.at("documents")[3].at("tags"));
}

TEST(FrarchiveExport, AGeneratedArchiveComesOutWhole) {
  TempDir dir;
  const std::string archive = dir.file("V0XD24TX"), eeprom = dir.file("eeprom");
  // The expected numbers of documents and receipts come from what generate reports, not from the
  // arguments, so the test does not depend on how generate divides receipts into shifts.
  ProgramRun made = runProgramCapturing(
      FRARCHIVE_PATH, {"generate", archive, "40", "--eeprom", eeprom, "--receipts-per-shift", "5", "--json"});
  ASSERT_EQ(0, made.status) << made.output;
  const json generated = json::parse(made.output);

  const ProgramRun run = exportWithSigns(archive, eeprom);
  ASSERT_EQ(0, run.status);
  const json out = json::parse(run.output);
  EXPECT_EQ(generated.at("documents"), out.at("count"));
  ASSERT_EQ(generated.at("documents").get<size_t>(), out.at("documents").size());
  const std::regex money(R"(\d+\.\d\d)");
  int receipts = 0, positions = 0;
  for (const json& d : out.at("documents")) {
    EXPECT_EQ(true, d.at("sign_verified")) << d.at("number");
    std::vector<int> tags;
    collectTags(d.at("tags"), "value", &tags);
    // collectTags has put the tags back into storage numbers, so this range covers nested items
    // and those under the register's own names as well.
    for (int tag : tags) EXPECT_TRUE(tag > 11000 && tag < 14000) << tag;
    if (d.at("kind") != "receipt") continue;
    ++receipts;
    const json* total = itemOf(d.at("tags"), 1020);
    ASSERT_NE(nullptr, total) << d.at("number");
    EXPECT_TRUE(std::regex_match(total->at("value").get<std::string>(), money)) << total->dump();
    for (const json& item : d.at("tags")) {
      // at() throws where the member is missing, so unlike itemOf this also needs each top-level
      // item of these receipts to have a format tag.
      if (item.at("tag") != 1059) continue;
      ++positions;
      const json* price = itemOf(item.at("value"), 1079);
      const json* quantity = itemOf(item.at("value"), 1023);
      ASSERT_NE(nullptr, price);
      ASSERT_NE(nullptr, quantity);
      EXPECT_TRUE(std::regex_match(price->at("value").get<std::string>(), money)) << price->dump();
      // Quantities may be whole or have a fraction, such as 2 or 1.5, while prices and totals must
      // have exactly two decimals.
      EXPECT_TRUE(std::regex_match(quantity->at("value").get<std::string>(), std::regex(R"(\d+(\.\d+)?)")))
          << quantity->dump();
    }
  }
  EXPECT_EQ(generated.at("receipts"), receipts);
  // The sums are compared, not each receipt, so this asks for one position per receipt on average.
  EXPECT_GE(positions, receipts);
}

// Parsed keeping the members' order, which the shape gives.
using Ordered = nlohmann::ordered_json;

// The export's shape as the README gives it, checked member by member: a
// fault names the place (documents[3].tags[7]) and what is wrong there.
class ShapeCheck {
 public:
  // Goes through the whole export and does not stop at the first fault, so one run shows them all.
  // Only where a list is not an array is there nothing to go into, and the walk returns from that
  // place.
  void archive(const Ordered& out) {
    members("", out, {"file", "documents", "count", "damaged"}, {});
    expect(get(out, "file").is_string(), "", "file is a string");
    expect(get(out, "count").is_number_unsigned(), "", "count is a number");
    expect(get(out, "damaged").is_array(), "", "damaged is an array");
    if (!get(out, "documents").is_array()) return expect(false, "", "documents is an array");
    for (size_t i = 0; i < get(out, "documents").size(); ++i) {
      document("documents[" + std::to_string(i) + "]", get(out, "documents")[i]);
    }
  }
  const std::vector<std::string>& faults() const { return faults_; }

 private:
  // The member, or null when it is missing (which members() reports).
  static const Ordered& get(const Ordered& x, const std::string& key) {
    // The null has to be static because a reference to it is returned. Type tests such as
    // is_string() are simply false on it, so a missing member becomes a fault in the list and not
    // an exception.
    static const Ordered missing;
    return x.is_object() && x.contains(key) ? x.at(key) : missing;
  }
  void document(const std::string& at, const Ordered& d) {
    static const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    members(at, d, {"number", "kind", "kind_code", "time", "shift", "cashier", "registration", "sign", "tags"},
            {"sign_verified"});
    for (const char* number : {"number", "kind_code", "shift", "cashier", "registration", "sign"}) {
      expect(get(d, number).is_number_unsigned(), at, std::string(number) + " is a number");
    }
    expect(get(d, "kind").is_string(), at, "kind is a string");
    expect(get(d, "time").is_string() && std::regex_match(get(d, "time").get<std::string>(), time), at,
           "time is YYYY-MM-DD HH:MM:SS");
    if (d.contains("sign_verified")) expect(get(d, "sign_verified").is_boolean(), at, "sign_verified is true|false");
    items(at + ".tags", get(d, "tags"));
  }
  void items(const std::string& at, const Ordered& list) {
    if (!list.is_array()) return expect(false, at, "an array of items");
    for (size_t i = 0; i < list.size(); ++i) item(at + "[" + std::to_string(i) + "]", list[i]);
  }
  void item(const std::string& at, const Ordered& x) {
    static const std::regex percent(R"(\d+\.\d\d)");
    if (!x.is_object()) return expect(false, at, "an object");
    const bool hasValue = x.contains("value"), hasHex = x.contains("hex");
    // On two booleans this is an exclusive or: an item with both members is a fault, and so is one
    // with neither.
    expect(hasValue != hasHex, at, "either value or hex");
    if (hasHex) expect(get(x, "hex").is_string(), at, "hex is a string");
    if (x.contains("name")) expect(get(x, "name").is_string(), at, "name is a string");
    if (x.contains("own")) {
      // An "own" that is no string becomes the empty name, which ends in the last branch below and
      // is reported there with its real content.
      const std::string own = get(x, "own").is_string() ? get(x, "own").get<std::string>() : "";
      expect(x.contains("storage_tag") && get(x, "storage_tag").is_number_unsigned(), at, "own with storage_tag");
      if (own == "operation_type") {
        members(at, x, {"own", "storage_tag", "name"}, {"value", "hex"});
        expect(get(x, "storage_tag") == 11054, at, "the operation type's storage tag");
        // Types 0 to 3 have a format counterpart and belong under tag 1054, so only a higher one,
        // such as the 7 used below, may come under this name.
        if (hasValue) expect(get(x, "value").is_number_unsigned() && get(x, "value") > 3, at, "a type of the register's");
      } else if (own == "tax_index") {
        members(at, x, {"own", "storage_tag", "name"}, {"value", "hex", "rate", "mode"});
        expect(get(x, "storage_tag") == 11199, at, "the tax code's storage tag");
        if (hasValue) expect(get(x, "value").is_number_unsigned(), at, "an index");
        // True when both are there or both are absent; a rate without its mode would not tell how
        // the tax was reckoned.
        expect(x.contains("rate") == x.contains("mode"), at, "rate and mode together");
        if (x.contains("rate")) {
          expect(get(x, "rate").is_string() && std::regex_match(get(x, "rate").get<std::string>(), percent), at,
                 "rate is a percentage");
          expect(get(x, "mode") == "whole" || get(x, "mode") == "included" || get(x, "mode") == "added" ||
                     get(x, "mode") == "not set",
                 at, "mode by name");
        }
      } else {
        expect(false, at, "own is operation_type or tax_index, not " + get(x, "own").dump());
      }
      // Items under an own name are finished here; the checks of format tags and nested values
      // below are for the others.
      return;
    }
    if (x.contains("storage_tag")) {
      members(at, x, {"storage_tag"}, {"name", "value", "hex"});
      // Without an own name, a storage tag is allowed only up to 10000, where taking off 10000
      // would leave no positive format tag. From 10001 on the item should have come under "tag".
      expect(get(x, "storage_tag").is_number_unsigned() && get(x, "storage_tag") <= 10000, at, "a low storage tag");
    } else {
      // For 1054 the value and the register's own type are both required, in this order, and hex
      // is not allowed. Every other tag needs only "tag" itself, with name, value and hex
      // optional.
      const bool typed = x.value("tag", 0) == 1054;
      members(at, x, typed ? std::vector<std::string>{"tag", "name", "value", "operation_type"}
                           : std::vector<std::string>{"tag"},
              typed ? std::vector<std::string>{} : std::vector<std::string>{"name", "value", "hex"});
      expect(get(x, "tag").is_number_unsigned(), at, "tag is a number");
      expect(get(x, "tag") != 1199, at, "1199 is the format's rate, which the register does not store");
      if (typed) {
        // The ranges differ by one because the format counts from 1 and the register from 0: a
        // purchase is operation_type 1 with value 3.
        expect(get(x, "operation_type").is_number_unsigned() && get(x, "operation_type") <= 3, at,
               "operation_type 0 to 3 beside 1054");
        expect(get(x, "value").is_number_unsigned() && get(x, "value") >= 1 && get(x, "value") <= 4, at,
               "1054 is 1 to 4");
      }
    }
    // Containers are checked by the same rules at any depth, and the path grows with them, as in
    // documents[3].tags[7].value[0].
    if (hasValue && get(x, "value").is_array()) items(at + ".value", get(x, "value"));
    if (hasValue) {
      // Negative numbers, fractions, booleans and null are faults here; money and quantities have
      // to come as strings.
      expect(get(x, "value").is_array() || get(x, "value").is_string() || get(x, "value").is_number_unsigned(), at,
             "value is a number, a string or items");
    }
  }
  // The object's members are `required` in this order, and any of
  // `optional` wherever; nothing else.
  void members(const std::string& at, const Ordered& x, const std::vector<std::string>& required,
               const std::vector<std::string>& optional) {
    // Holds the required names in the order in which the object has them, so one comparison finds
    // both a missing and a misplaced member. With "tag" and "name" required, an object of name,
    // tag gives a different list and fails. This needs the ordered JSON type, as the plain one
    // sorts its members by name.
    std::vector<std::string> seen, all;
    for (auto it = x.begin(); it != x.end(); ++it) {
      all.push_back(it.key());
      if (std::find(required.begin(), required.end(), it.key()) != required.end()) {
        seen.push_back(it.key());
      } else if (std::find(optional.begin(), optional.end(), it.key()) == optional.end()) {
        expect(false, at, "no member " + it.key());
      }
    }
    std::string names;
    for (const std::string& name : all) names += " " + name;
    // The message lists all the members found, optional ones too, so the actual order can be read
    // from the fault.
    expect(seen == required, at, "members in the documented order, not" + names);
  }
  void expect(bool holds, const std::string& at, const std::string& what) {
    if (!holds) faults_.push_back(at + ": " + what);
  }
  std::vector<std::string> faults_;
};

TEST_F(FrarchiveTest, ExportOfEveryReceiptTypeHasTheDocumentedShapeAndTheFormatsOperationTypes) {
  registerAndOpenShift();
  ASSERT_EQ(0, ask(162, service()));
  // 1000.00 goes into the drawer before the receipts begin.
  ASSERT_EQ(0, ask(163, le64(100000)));  // document 3: cash for the money-out receipts
  // Documents 4 to 8: the register's types 0 sale, 1 purchase, 2 sale
  // return, 3 purchase return and 7, which has no name.
  const uint8_t types[] = {0, 1, 2, 3, 7};
  for (uint8_t type : types) {
    // The receipts follow one another in one shift, so type number i in the list becomes document
    // 4 + i.
    ASSERT_EQ(0, ask(21, service({type}))) << int(type);
    ASSERT_EQ(0, add(Tlv::stlv(11059, {Tlv::text(11030, "Tea"), Tlv::fvln(11023, Decimal(1, 1)),
                                       Tlv::vln(11079, 1000), Tlv::byte(11199, 1), Tlv::byte(11301, 1)})));
    ASSERT_EQ(0, add(Tlv::stlv(11059, {Tlv::text(11030, "Cup"), Tlv::fvln(11023, Decimal(1, 1)),
                                       Tlv::vln(11079, 500), Tlv::byte(11199, 2), Tlv::byte(11301, 1)})));
    ASSERT_EQ(0, ask(22, concat({le64(0), le64(0)}))) << int(type);
  }
  // The shift is left open on purpose of the numbering: the archive ends with the fifth receipt,
  // document 8, and export must still return 0.
  ASSERT_EQ(0, r_->process().terminate());

  const ProgramRun run = frarchive({"export", archivePath(), "--eeprom", eepromPath()});
  ASSERT_EQ(0, run.status) << run.output;
  const json out = json::parse(run.output);
  ShapeCheck shape;
  // The same output is parsed twice: in order for the shape, and as plain JSON for the values
  // looked up below.
  shape.archive(Ordered::parse(run.output));
  EXPECT_EQ(std::vector<std::string>{}, shape.faults());

  // The format's operation types: income, expense, income return, expense
  // return for the register's sale, purchase, sale return, purchase return.
  const std::map<int, int> formatType = {{0, 1}, {1, 3}, {2, 2}, {3, 4}};
  const json& documents = out.at("documents");
  ASSERT_EQ(8u, documents.size());
  for (size_t i = 0; i < 5; ++i) {
    // Index 3 is document 4, the first receipt. The trace on the next line adds the document's
    // number to each failure in this round.
    const json& tags = documents[3 + i].at("tags");
    SCOPED_TRACE(documents[3 + i].at("number").dump());
    const int type = types[i];
    if (type <= 3) {
      ASSERT_NE(nullptr, itemOf(tags, 1054));
      // The middle types cross over: the register's purchase 1 is the format's 3, while its sale
      // return 2 is 2 in both. Copying the number or adding one would fail here.
      EXPECT_EQ(formatType.at(type), itemOf(tags, 1054)->at("value"));
      EXPECT_EQ(type, itemOf(tags, 1054)->value("operation_type", -1));
      EXPECT_EQ(nullptr, ownItemOf(tags, "operation_type"));
    } else {
      EXPECT_EQ(nullptr, itemOf(tags, 1054)) << "no format type for the register's " << type;
      ASSERT_NE(nullptr, ownItemOf(tags, "operation_type"));
      EXPECT_EQ(type, ownItemOf(tags, "operation_type")->at("value"));
    }
    // Each position's tax index with the rate the receipt stored for it.
    std::vector<std::string> taxes;
    for (const json& item : tags) {
      if (item.value("tag", 0) != 1059) continue;
      const json* index = ownItemOf(item.at("value"), "tax_index");
      ASSERT_NE(nullptr, index);
      taxes.push_back(index->at("value").dump() + " " + index->at("rate").get<std::string>() + " " +
                      index->at("mode").get<std::string>());
    }
    // Positions come out in the order they were added, the tea with index 1 and the cup with index
    // 2, each with its own rate and mode.
    EXPECT_EQ((std::vector<std::string>{"1 20.00 included", "2 10.00 added"}), taxes);
  }
}

TEST_F(FrarchiveTest, ExportLeavesOutADamagedDocumentAndWritesTheRest) {
  aShift();
  damageOnPurpose();
  // A byte of the deposit's record, in its cashier name.
  const uint64_t depositRecord =
      decodeFixed64(readFileRange(archivePath(), kDescriptorTable + kDescriptorSize * 2 + 18, 8).data());
  ASSERT_TRUE(writeFileBytesAt(archivePath(), depositRecord + 20, {'X'}));

  const ProgramRun run = frarchive({"export", archivePath()});
  EXPECT_EQ(1, run.status);
  const json out = json::parse(run.output);
  // The count covers the damaged document too: it stays 6 while the list has five, and the one
  // left out is named under "damaged".
  EXPECT_EQ(6, out.at("count"));
  std::vector<int> numbers;
  for (const json& d : out.at("documents")) numbers.push_back(d.at("number"));
  EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 6}), numbers);
  EXPECT_EQ(json::parse(R"([{"document":3,"reason":"the record's check word is wrong"}])"), out.at("damaged"));
  // With true as the last argument the output holds standard error as well, where the message for
  // people goes. The earlier run leaves it out, or its output would not parse as JSON.
  const ProgramRun withErrors = runProgramCapturing(FRARCHIVE_PATH, {"export", archivePath()}, true);
  EXPECT_NE(std::string::npos, withErrors.output.find("frarchive: document 3: the record's check word is wrong\n"));
}

TEST_F(FrarchiveTest, ExportLeavesOutAReceiptWhosePositionWasDamaged) {
  aShift();
  damageOnPurpose();
  // The last byte of the receipt's record lies in its position, past what
  // the data check word covers: only the record's whole check word sees it.
  const size_t descriptor = kDescriptorTable + kDescriptorSize * 3;
  const uint64_t receiptRecord = decodeFixed64(readFileRange(archivePath(), descriptor + 18, 8).data());
  const uint16_t receiptLength = decodeFixed16(readFileRange(archivePath(), descriptor + 16, 2).data());
  const Bytes last = readFileRange(archivePath(), receiptRecord + receiptLength - 1, 1);
  // The last byte is at the record's place plus its length less one: a record at 1000 with length
  // 200 ends at 1199. It is read first and one bit flipped, so the byte is sure to change.
  ASSERT_TRUE(writeFileBytesAt(archivePath(), receiptRecord + receiptLength - 1, {static_cast<uint8_t>(last[0] ^ 0x01)}));

  const ProgramRun run = frarchive({"export", archivePath()});
  EXPECT_EQ(1, run.status);
  const json out = json::parse(run.output);
  std::vector<int> numbers;
  for (const json& d : out.at("documents")) numbers.push_back(d.at("number"));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 5, 6}), numbers);
  // The reason differs from the deposit's in the test above, which shows which of the two check
  // words found the damage.
  EXPECT_EQ(json::parse(R"([{"document":4,"reason":"the record's whole check word is wrong"}])"), out.at("damaged"));
}

TEST_F(FrarchiveTest, ExportUsageAndUnreadableFiles) {
  EXPECT_NE(std::string::npos, frarchive({"--help"}).output.find("frarchive export FILE [--eeprom FILE] [--json]\n"));
  EXPECT_EQ(2, frarchive({"export"}).status);
  EXPECT_EQ(2, frarchive({"export", archivePath(), "extra"}).status);
  EXPECT_EQ(2, frarchive({"export", archivePath(), "--open-shift"}).status);
  const ProgramRun missing = frarchive({"export", board_ + "/none"});
  // An archive that cannot be read gives status 1 and nothing on standard output, not even an
  // empty JSON object; wrong arguments give 2.
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("", missing.output);
  // With a complete archive in place, the status 2 below can come only from the identity memory
  // that is not there.
  aShift();
  EXPECT_EQ(2, frarchive({"export", archivePath(), "--eeprom", board_ + "/none"}).status);
}

TEST_F(FrarchiveTest, UsageAndUnreadableFiles) {
  const ProgramRun help = frarchive({"--help"});
  EXPECT_EQ(0, help.status);
  // Position 0 means that the help text begins with this line, not merely that it contains it.
  EXPECT_EQ(0u, help.output.find("usage: frarchive verify FILE [--eeprom FILE] [--json]\n"));
  EXPECT_EQ("", frarchive({"verify"}).output) << "usage goes to standard error";
  EXPECT_EQ(2, frarchive({"verify"}).status);
  EXPECT_EQ(2, frarchive({"check", archivePath()}).status);
  // verify uses 1 for findings, so an archive it cannot read at all is 2. show has no such
  // distinction and returns 1 for it, as the last check here expects.
  EXPECT_EQ(2, frarchive({"verify", board_ + "/none"}).status);
  EXPECT_EQ(2, frarchive({"verify", archivePath(), "--eeprom", board_ + "/none"}).status);
  EXPECT_EQ(1, frarchive({"show", board_ + "/none"}).status);
}

}  // namespace
