// frhost against a running fremu, as a new user would drive it: every
// command, its answer decoded, refusals with their code, name and meaning,
// bad input refused with nothing on the line, and a lost answer recovered
// with ENQ without a second document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "board/pseudo_terminal.h"
#include "client/answers.h"
#include "client/requests.h"
#include "client/value_text.h"
#include "link/core_transaction.h"
#include "encoding/coding.h"
#include "encoding/hex.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;

// Shared by preview and fiscalize, and quoted back in the identity test. Only tax entries 1 and 2
// are given: the refusal test relies on entry 3 being absent.
const std::vector<std::string> kRegistration = {
    "--inn",   "7701234567", "--reg-number", "0000000001234567", "--user", "ИП Сидоров", "--place", "Киоск",
    "--address", "Тула, ул. Мира, 5", "--tax", "index=1,rate=20,mode=included,name=НДС 20%",
    "--tax",   "index=2,rate=10,mode=added,name=НДС 10%"};

// A closing line break adds no empty line: "a\nb\n" gives two lines, and an empty text gives none.
// A last line without a break still counts.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class FrhostTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    std::string failure;
    ASSERT_TRUE(register_.start(&failure)) << failure;
    register_.releaseLine();  // frhost's while it runs
  }

  // frhost on the register's line as service cashier 20.
  ProgramRun frhost(std::vector<std::string> args, bool withStandardError = false) {
    register_.releaseLine();
    std::vector<std::string> all = {"--port", register_.process().hostPath(), "--cashier", "20", "--password", "30"};
    all.insert(all.end(), args.begin(), args.end());
    return runProgramCapturing(FRHOST_PATH, all, withStandardError);
  }

  // One --json answer: the run's only output line, parsed.
  Json answer(std::vector<std::string> args, int expectedStatus = 0) {
    args.insert(args.begin(), "--json");
    const ProgramRun run = frhost(args);
    EXPECT_EQ(run.status, expectedStatus) << run.output;
    const std::vector<std::string> out = lines(run.output);
    EXPECT_EQ(out.size(), 1u) << run.output;
    // Calling back() on an empty vector is undefined, so a run that printed nothing returns a null
    // value after the failed expectation above.
    if (out.empty()) return Json();
    // The last argument turns exceptions off: text that is not JSON becomes a discarded value, and
    // the test fails at its comparisons. ordered_json keeps the keys as they were written, which
    // the tests that compare dump() with a literal need.
    return Json::parse(out.back(), nullptr, false);
  }

  void expectOk(const std::vector<std::string>& args) {
    const ProgramRun run = frhost(args);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "ok\n");
  }

  // The register's own view of the last document, read with command 48.
  FullStatus fullStatus() {
    Bytes data;
    EXPECT_EQ(register_.ask(48, {}, &data), 0);
    FullStatus s;
    EXPECT_TRUE(decodeFullStatus(data, &s));
    return s;
  }

  // The fiscal sign of the last document on the paper, as "ФП " prints it.
  std::string lastPrintedSign() {
    // Each match overwrites the one before, so the last sign on the paper remains; with none
    // printed the result is empty. The length of the mark is taken in bytes, as find counts them,
    // because a Cyrillic letter takes more than one.
    std::string sign;
    for (const std::string& line : lines(readFileText(register_.directory() + "/paper.txt"))) {
      const size_t at = line.find("ФП ");
      if (at != std::string::npos) sign = line.substr(at + std::string("ФП ").size());
    }
    return sign;
  }

  std::string paper() { return readFileText(register_.directory() + "/paper.txt"); }

  // A document's answer: its number, and sign and time as the register
  // printed and stored them.
  void expectDocument(const Json& j, uint32_t number) {
    // Call this straight after the command that made the document: the sign on the paper and the
    // register's status both speak of the latest one, so another document in between would make
    // the comparison fail. Both are read apart from frhost, so a wrong number, sign or time in its
    // answer cannot confirm itself.
    EXPECT_EQ(j["code"], 0) << j.dump();
    EXPECT_EQ(j["name"], "ok");
    EXPECT_EQ(j["document_number"], number) << j.dump();
    EXPECT_EQ(j["fiscal_sign"], lastPrintedSign()) << j.dump();
    const FullStatus s = fullStatus();
    EXPECT_EQ(s.lastDocument, number);
    EXPECT_EQ(j["time"], localTimeText(s.lastDocumentTime));
  }

  // An ASSERT in a helper leaves only the helper. The calling test goes on, and fails again at its
  // next step.
  void setFactoryNumber() { ASSERT_EQ(frhost({"serial", "set", "0123456789"}).status, 0); }
  void registerDevice() {
    setFactoryNumber();
    fiscalize();
  }
  // Kept apart from setting the factory number because the preview test has to print between the
  // two steps. The registration is the first document of a new archive, hence the 1.
  void fiscalize() {
    std::vector<std::string> args = {"fiscalize"};
    args.insert(args.end(), kRegistration.begin(), kRegistration.end());
    expectDocument(answer(args), 1);
  }

  // The id of the last answer the register sent, asked for with ENQ.
  uint32_t lastAnswerId() {
    hostframe::Answer last;
    // ENQ makes the register send its last answer again without carrying out a request, so asking
    // does not change what is asked about.
    EXPECT_TRUE(register_.client().sendRaw({hostframe::kEnq}));
    EXPECT_TRUE(hostframe::decodeAnswer(register_.client().readFrame(30000), &last));
    return last.id;
  }

  TempDir dir_;
  // Declared after dir_ because its initializer uses it. Members are destroyed in reverse order,
  // so the register also goes before the directory it works in.
  RunningRegister register_{dir_.file("board")};
};

TEST_F(FrhostTest, ANewRegisterItsFactoryNumberAndItsIdentity) {
  // The new register has no factory number yet, and status needs the identity data. The refusal is
  // printed on standard output with status 1.
  ProgramRun run = frhost({"status"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "refused: status: 13 no model data: identity data missing or not valid; status not available\n");

  run = frhost({"serial", "set", "0123456789"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "factory number: 0123456789\n");
  // The number can be set once: even the same value is refused the second time.
  run = frhost({"serial", "set", "0123456789"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "refused: serial set: 24 serial number set: factory serial number already set\n");

  Bytes version;
  ASSERT_EQ(register_.ask(50, {}, &version), 0);
  // The device id is whatever follows the first 11 bytes of the answer to command 50. It is read
  // from the register directly so that version and identity are checked against an independent
  // source.
  const std::string deviceId = toHex(Bytes(version.begin() + 11, version.end()));
  run = frhost({"version"});
  EXPECT_EQ(run.output, "firmware: 0.0.5\ndevice id: " + deviceId + "\n");
  run = frhost({"identity"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "model code: 33299\nfactory number: 0123456789\nmodel name: ВИРТ-80-Ф\ndevice id: " + deviceId +
                            "\nregistered: no\n");

  const Json status = answer({"full-status"});
  // The flags 0x0011 are the bits 0x0001 and 0x0010, one name for each. The register counts free
  // space in units of 32 kB, so the figure expected from frhost is 32 times the raw one.
  EXPECT_EQ(status.dump(),
            "{\"request\":\"full status\",\"code\":0,\"name\":\"ok\",\"factory_number\":\"0123456789\","
            "\"flags\":\"0x0011\",\"flag_names\":[\"sd card mounted\",\"archive ready\"],\"registrations\":0,"
            "\"registration_limit\":50,\"shift_number\":0,\"last_document\":0,\"last_document_time\":null,"
            "\"receipts_in_shift\":0,\"document_in_progress\":\"none\",\"free_space_kb\":" +
                std::to_string(fullStatus().freeSpace * 32) + "}");
}

TEST_F(FrhostTest, TheRegistrationAsTheRegisterHoldsIt) {
  std::vector<std::string> preview = {"preview"};
  preview.insert(preview.end(), kRegistration.begin(), kRegistration.end());
  setFactoryNumber();
  expectOk(preview);
  EXPECT_NE(paper().find("ПРЕДВАРИТЕЛЬНАЯ ПЕЧАТЬ"), std::string::npos);
  EXPECT_EQ(fullStatus().lastDocument, 0u) << "a preview stores nothing";
  EXPECT_EQ(fullStatus().documentInProgress, 0) << "and leaves no document in progress";

  fiscalize();
  // The archive number cannot be known beforehand, so the expected text below borrows it from the
  // answer itself; the check for nonzero at the end is what really tests it.
  const Json identity = answer({"identity"});
  EXPECT_EQ(identity["registered"], true);
  EXPECT_EQ(identity["registration"].dump(),
            "{\"registration_number\":\"0000000001234567\",\"inn\":\"7701234567\",\"user\":\"ИП Сидоров\","
            "\"place\":\"Киоск\",\"address\":\"Тула, ул. Мира, 5\",\"registered_at\":\"" +
                localTimeText(fullStatus().lastDocumentTime) +
                "\",\"archive_number\":" + identity["registration"]["archive_number"].dump() +
                ",\"tax_1\":{\"name\":\"НДС 20%\",\"rate\":\"20.00%\",\"mode\":\"included\"},"
                "\"tax_2\":{\"name\":\"НДС 10%\",\"rate\":\"10.00%\",\"mode\":\"added\"}}");
  EXPECT_NE(identity["registration"]["archive_number"], 0);
}

TEST_F(FrhostTest, ADayOfDocuments) {
  registerDevice();
  Json j = answer({"shift", "open"});
  expectDocument(j, 2);
  EXPECT_EQ(j["shift_number"], 1);

  // A sale with change: 2 x 45.50 + 1.5 x 89.90 = 225.85, paid 300.00.
  j = answer({"receipt", "sale", "--item", "name=Хлеб,price=45.50,qty=2", "--item",
              "name=Молоко,price=89.90,qty=1.5,unit=л,tax=2", "--cash", "300"});
  expectDocument(j, 3);
  EXPECT_EQ(j["receipt_number"], 1);
  EXPECT_EQ(j["total"], "225.85");
  EXPECT_EQ(j["change"], "74.15");
  EXPECT_NE(paper().find("Молоко                89.90 x 1.5 л = 134.85"), std::string::npos);
  // By card, with an amount off the position.
  j = answer({"receipt", "sale", "--item", "name=Сыр,price=300,section=2,discount-amount=30", "--card", "270"});
  expectDocument(j, 4);
  EXPECT_EQ(j["total"], "270.00");
  EXPECT_EQ(j["change"], "0.00");
  j = answer({"receipt", "sale-return", "--item", "name=Хлеб,price=45.50"});
  expectDocument(j, 5);
  EXPECT_EQ(j["receipt_number"], 3);

  j = answer({"cash", "in", "1000"});
  expectDocument(j, 6);
  EXPECT_EQ(j["cash_in_drawer"], "1180.35");
  j = answer({"cash", "out", "500.50"});
  expectDocument(j, 7);
  EXPECT_EQ(j["cash_in_drawer"], "679.85");

  const Json status = answer({"status"});
  EXPECT_EQ(status["shift_open"], true);
  EXPECT_EQ(status["receipts_in_shift"], 3);
  EXPECT_EQ(status["opening_document"], 2);
  EXPECT_EQ(status["last_document_of_shift"], 7);
  EXPECT_EQ(status["closed_at"], nullptr);
  EXPECT_EQ(status["cash_in_drawer"], "679.85");

  const Json shift = answer({"counters", "shift"});
  EXPECT_EQ(shift["shift_number"], 1);
  EXPECT_EQ(shift["deposit_sum"], "1000.00");
  EXPECT_EQ(shift["withdrawal_sum"], "500.50");
  EXPECT_EQ(shift["receipts"], 3);
  // 20 % contained in 91.00 and 270.00: 15.17 + 45.00; 10 % charged on
  // 134.85: 13.485, a half, to the even 13.48.
  EXPECT_EQ(shift["sales"].dump(),
            "{\"receipts\":2,\"total\":\"495.85\",\"cash\":\"225.85\",\"card\":\"270.00\",\"taxes\":{\"tax_1\":"
            "\"60.17\",\"tax_2\":\"13.48\",\"tax_3\":\"0.00\",\"tax_4\":\"0.00\",\"tax_5\":\"0.00\"}}");
  EXPECT_EQ(shift["sale_returns"]["total"], "45.50");
  EXPECT_EQ(answer({"counters", "sections"})["sections"].dump(),
            "[{\"section\":1,\"sales\":\"225.85\",\"purchases\":\"0.00\",\"sale_returns\":\"45.50\","
            "\"purchase_returns\":\"0.00\"},{\"section\":2,\"sales\":\"270.00\",\"purchases\":\"0.00\","
            "\"sale_returns\":\"0.00\",\"purchase_returns\":\"0.00\"}]");
  EXPECT_EQ(answer({"counters", "gross"})["receipts"], 3);
  EXPECT_EQ(answer({"counters", "registration"})["shifts"], 1);

  expectOk({"report", "x"});
  EXPECT_NE(paper().find("X-Отчет"), std::string::npos);
  expectOk({"report", "departments"});
  expectOk({"report", "since-registration"});
  expectOk({"report", "gross"});
  expectOk({"tape"});
  EXPECT_NE(paper().find("КОНТРОЛЬНАЯ ЛЕНТА"), std::string::npos);
  expectOk({"tape", "4"});
  EXPECT_NE(paper().find("(ПРОДОЛЖЕНИЕ)"), std::string::npos);

  j = answer({"shift", "close"}, 1);
  EXPECT_EQ(j.dump(), "{\"request\":\"shift close begin\",\"code\":52,\"name\":\"cash in drawer\",\"meaning\":"
                      "\"the shift cannot be closed while the drawer holds cash\",\"reason\":\"the drawer holds "
                      "679.85, which a withdrawal must take out first\",\"drawer_cash\":\"679.85\"}");
  expectDocument(answer({"cash", "out", "679.85"}), 8);
  j = answer({"shift", "close"});
  expectDocument(j, 9);
  EXPECT_EQ(j["shift_number"], 1);

  expectOk({"report", "shifts", "1", "1"});
  expectOk({"report", "period", "2000-01-01", "2100-01-01 00:00:00"});
  const std::string before = paper();
  expectOk({"copy", "3"});
  const std::string copy = paper().substr(before.size());
  EXPECT_NE(copy.find("(КОПИЯ)"), std::string::npos) << copy;
  EXPECT_NE(copy.find("Молоко"), std::string::npos) << copy;
  EXPECT_EQ(answer({"copy", "10"}, 1)["name"], "not found");
}

TEST_F(FrhostTest, RefusalsShowTheCodeItsNameAndItsMeaning) {
  registerDevice();
  ProgramRun run = frhost({"shift", "close"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "refused: shift close begin: 27 shift closed: the shift is closed\n");
  run = frhost({"report", "x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "refused: report x: 27 shift closed: the shift is closed\n");
  run = frhost({"state"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "refused: state: 29 no document in progress: no document is in progress\n");

  ASSERT_EQ(frhost({"shift", "open"}).status, 0);
  // Payments below the total: the receipt is refused, then cancelled.
  run = frhost({"receipt", "sale", "--item", "name=Чай,price=90", "--cash", "50"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "refused: receipt finish: 47 sums disagree: receipt sums do not agree\n"
            "  reason: the payments 50.00 (cash 50.00, card 0.00) are 40.00 short of the receipt's total 90.00\n"
            "the receipt was cancelled\n");
  EXPECT_EQ(fullStatus().documentInProgress, 0);
  EXPECT_NE(paper().find("ДОКУМЕНТ ОТМЕНЕН"), std::string::npos);
  run = frhost({"--json", "receipt", "sale", "--item", "name=Чай,price=90", "--cash", "50"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "{\"request\":\"receipt finish\",\"code\":47,\"name\":\"sums disagree\",\"meaning\":"
            "\"receipt sums do not agree\",\"reason\":\"the payments 50.00 (cash 50.00, card 0.00) are 40.00 short "
            "of the receipt's total 90.00\",\"receipt_total\":\"90.00\",\"cash_payment\":\"50.00\","
            "\"card_payment\":\"0.00\"}\n"
            "{\"request\":\"receipt cancel\",\"code\":0,\"name\":\"ok\"}\n");
  // A tax rate the registration does not have is the register's to refuse.
  run = frhost({"receipt", "sale", "--item", "name=Чай,price=90,tax=3"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "refused: receipt item 1: 45 bad tax rate: tax rate code out of range, or its entry not valid\n"
            "  reason: the registration has no valid tax rate 3\n"
            "the receipt was cancelled\n");
  // A wrong password.
  run = runProgramCapturing(FRHOST_PATH, {"--port", register_.process().hostPath(), "--cashier", "20",
                                          "--password", "31", "shift", "close"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "refused: shift close begin: 18 wrong password: wrong cashier password\n");
}

// Refusals caused by figures name them: the receipt's total (read from the
// register before the receipt is cancelled) against the payments, and the
// drawer's cash against the amount asked. The exit status stays 1.
TEST_F(FrhostTest, RefusalsNameTheFiguresThatCausedThem) {
  registerDevice();
  ASSERT_EQ(frhost({"shift", "open"}).status, 0);
  ProgramRun run = frhost({"receipt", "sale", "--item", "name=Чай,price=45.50,quantity=2", "--cash", "90.99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "refused: receipt finish: 47 sums disagree: receipt sums do not agree\n"
            "  reason: the payments 90.99 (cash 90.99, card 0.00) are 0.01 short of the receipt's total 91.00\n"
            "the receipt was cancelled\n");
  // For scripts the figures are members of the refusal, the cancel's line
  // after it.
  auto refusal = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    run = frhost(args);
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> out = lines(run.output);
    EXPECT_EQ(out.size(), 2u) << run.output;
    return out.empty() ? Json() : Json::parse(out[0], nullptr, false);
  };
  Json j = refusal({"receipt", "sale", "--item", "name=Чай,price=91", "--cash", "40", "--card", "50.99"});
  EXPECT_EQ(j["code"], 47);
  EXPECT_EQ(j["receipt_total"], "91.00");
  EXPECT_EQ(j["cash_payment"], "40.00");
  EXPECT_EQ(j["card_payment"], "50.99");
  EXPECT_EQ(fullStatus().documentInProgress, 0);

  expectDocument(answer({"cash", "in", "100"}), 3);
  run = frhost({"cash", "out", "100.01"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "refused: cash out finish: 40 bad amount: amount not valid, or not enough cash in the drawer\n"
            "  reason: the drawer holds 100.00, 0.01 less than the 100.01 the withdrawal asks for\n"
            "the cash out was cancelled\n");
  j = refusal({"cash", "out", "250"});
  EXPECT_EQ(j["drawer_cash"], "100.00");
  EXPECT_EQ(j["amount"], "250.00");
  // A purchase pays out of the drawer too.
  run = frhost({"receipt", "purchase", "--item", "name=Лом,price=120", "--cash", "120"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("  reason: the drawer holds 100.00, 20.00 less than the 120.00 the receipt pays out in "
                            "cash\n"),
            std::string::npos)
      << run.output;

  run = frhost({"copy", "10"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "refused: copy: 17 not found: record not found, or no answer sent yet in this session\n"
            "  reason: the archive holds documents 1 to 3, not 10\n");
  j = answer({"report", "shifts", "3", "5"}, 1);
  EXPECT_EQ(j["looked_for"], "closed shifts 3 to 5");
  EXPECT_EQ(j["reason"], "the archive holds none of the closed shifts 3 to 5");
  EXPECT_EQ(fullStatus().lastDocument, 3u);
}

TEST_F(FrhostTest, TablesClockAndPrinter) {
  ProgramRun run = frhost({"table", "get", "cashier", "20"});
  EXPECT_EQ(run.status, 0);
  // 0x03FF has ten bits set and ten entries are printed. The bits without a name, 0x0040 and
  // 0x0200, appear as numbers so that none goes unseen.
  EXPECT_EQ(run.output,
            "cashier: 20\nname: ЦТО\npermissions: 0x03FF\npermission names: sales, reports, clock and printer, "
            "registration, returns, factory number, 0x0040, sections and discounts, cashiers, 0x0200\n"
            "password set: yes\n");
  // 0x13 is 0x01 + 0x02 + 0x10: the first, second and fifth entries of the full list above, sales,
  // reports and returns.
  run = frhost({"table", "set", "cashier", "5", "--name", "Иванова", "--permissions", "0x13", "--new-password",
                "4321"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output,
            "cashier: 5\nname: Иванова\npermissions: 0x0013\npermission names: sales, reports, returns\n"
            "password set: yes\n");
  // The new cashier with the new password.
  run = runProgramCapturing(FRHOST_PATH, {"--port", register_.process().hostPath(), "--cashier", "5",
                                          "--password", "4321", "table", "get", "cashier", "5"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "refused: table get cashier: 16 no permission: the cashier lacks the permission\n")
      << "reading cashiers needs 0x0100";
  run = frhost({"table", "set", "section", "2", "--name", "Молочный отдел"});
  EXPECT_EQ(run.output, "section: 2\nname: Молочный отдел\n");
  run = frhost({"table", "set", "discount", "3", "--name", "Скидка 10%", "--percent", "10"});
  EXPECT_EQ(run.output, "discount: 3\nname: Скидка 10%\nkind: percent\nvalue: 10.00%\nin use: yes\n");
  run = frhost({"table", "get", "discount", "3"});
  EXPECT_EQ(run.output, "discount: 3\nname: Скидка 10%\nkind: percent\nvalue: 10.00%\nin use: yes\n");
  // What is not given stays as it was: the name survives, while the amount replaces the percentage
  // and changes the kind with it.
  run = frhost({"table", "set", "discount", "3", "--amount", "50"});
  EXPECT_EQ(run.output, "discount: 3\nname: Скидка 10%\nkind: amount\nvalue: 50.00\nin use: yes\n");

  // An hour ahead is far enough from the present to prove that the clock was really set.
  const uint32_t later = static_cast<uint32_t>(time(nullptr)) + 3600;
  run = frhost({"clock", "set", localTimeText(later)});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "time: " + localTimeText(later) + "\n");
  Bytes clock;
  ASSERT_EQ(register_.ask(3, {}, &clock), 0);
  // The register's clock runs on between the two commands, so the reading may be later than the
  // time set but not earlier; 600 seconds leave room for a slow machine.
  EXPECT_GE(decodeFixed32(clock.data()), later);
  EXPECT_LT(decodeFixed32(clock.data()), later + 600);
  run = frhost({"clock", "set", "2001-01-01 00:00:00"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "refused: clock set: 23 time too early: date and time earlier than the last document or the build\n");

  // On the narrow paper (width 60): 44 columns, the text centred.
  const std::string before = paper();
  expectOk({"print", "Спасибо за покупку!", "--align", "center", "--bold", "--cut"});
  expectOk({"feed-cut"});
  // The text has 19 characters, so centring leaves (44 - 19) / 2 = 12 spaces before it, the half
  // dropped. Characters have to be counted, not bytes, or the Cyrillic text would sit too far
  // left. The second cut is that of feed-cut.
  EXPECT_EQ(paper().substr(before.size()), std::string(12, ' ') + "Спасибо за покупку!\n\n--- cut ---\n\n--- cut ---\n");

  EXPECT_EQ(frhost({"printer", "get"}).output, "width: 60\n");
  EXPECT_EQ(frhost({"printer", "set", "width", "80"}).output, "width: 80\n");
  // Read once more in a separate run, so the width is shown to be kept by the register and not
  // just echoed.
  EXPECT_EQ(frhost({"printer", "get"}).output, "width: 80\n");
}

TEST_F(FrhostTest, ThePortCashierAndPasswordMayComeFromTheEnvironment) {
  setenv("FRHOST_PORT", register_.process().hostPath().c_str(), 1);
  setenv("FRHOST_CASHIER", "20", 1);
  setenv("FRHOST_PASSWORD", "30", 1);
  const ProgramRun run = runProgramCapturing(FRHOST_PATH, {"table", "get", "section", "1"});
  // Cleared before the expectations: the environment belongs to the whole test process, and later
  // tests would otherwise start frhost with this register's port.
  unsetenv("FRHOST_PORT");
  unsetenv("FRHOST_CASHIER");
  unsetenv("FRHOST_PASSWORD");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "section: 1\nname: \n");
}

TEST_F(FrhostTest, TheRawRequestStaysAsItWas) {
  ProgramRun run = frhost({"raw", "51"});
  EXPECT_EQ(run.status, 0);
  // The three lines are the status, the id and the data. The id is left unchecked.
  ASSERT_EQ(lines(run.output).size(), 3u) << run.output;
  EXPECT_EQ(lines(run.output)[0], "status 00");
  EXPECT_EQ(lines(run.output)[2], "data 000005");
  run = frhost({"raw", "010"});  // ten, not octal eight
  EXPECT_EQ(lines(run.output)[0], "status 0A");
  run = frhost({"raw", "0x33"});
  EXPECT_EQ(lines(run.output)[2], "data 000005");
  // A cashier record's password is not shown, by raw nor by the trace.
  run = frhost({"--trace", "raw", "1", "141E0000000114"}, true);
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> out = lines(run.output);
  // The trace adds the frame sent and the frame received in front of the usual three lines.
  ASSERT_EQ(out.size(), 5u) << run.output;
  const auto tokens = [](const std::string& line) {
    std::vector<std::string> t;
    std::istringstream in(line);
    for (std::string token; in >> token;) t.push_back(token);
    return t;
  };
  const std::vector<std::string> sent = tokens(out[0]), received = tokens(out[1]);
  // After the direction mark come 17 bytes: the leading 04, two of length, the command, four of
  // id, seven of data and two at the end. The length 0C is 12, which is 1 + 4 + 7. The data thus
  // starts at token 9.
  ASSERT_EQ(sent.size(), 1u + 17);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 5), (std::vector<std::string>{">", "04", "0C", "00", "01"}));
  EXPECT_EQ(std::vector<std::string>(sent.begin() + 9, sent.begin() + 16),
            (std::vector<std::string>{"14", "**", "**", "**", "**", "01", "14"}));
  // The answer has the same layout with a status in the command's place: 0C 01, lowest byte first,
  // is 268, that is 5 for status and id and 263 of data.
  ASSERT_EQ(received.size(), 1u + 3 + 5 + 263 + 2);
  EXPECT_EQ(std::vector<std::string>(received.begin(), received.begin() + 5),
            (std::vector<std::string>{"<", "04", "0C", "01", "00"}));
  // The record repeats its number 14 and holds the permissions 03FF as FF 03. The four password
  // bytes after them are masked, and the name starts unmasked at 96.
  EXPECT_EQ(std::vector<std::string>(received.begin() + 9, received.begin() + 17),
            (std::vector<std::string>{"14", "FF", "03", "**", "**", "**", "**", "96"}));
  EXPECT_EQ(out[4].substr(0, 25), "data 14FF03********96928E") << out[4];
  // The password is searched for in both spellings, spaced as the trace writes bytes and unspaced
  // as the data line does.
  EXPECT_EQ(run.output.find("1E 00 00 00"), std::string::npos);
  EXPECT_EQ(run.output.find("1E000000"), std::string::npos);
}

TEST_F(FrhostTest, BadInputIsRefusedWithNothingOnTheLine) {
  // Had any command below reached the register, its last answer would carry another id.
  const uint32_t before = lastAnswerId();
  // Each entry breaks one kind of rule that frhost can judge alone: more than two decimals, a tax
  // beyond five, an overlong name, no item or an unknown operation, a date that does not exist, a
  // character that cannot be printed, a command beyond one byte, or hex that is no hex. The long
  // raw request is two digits for each byte, one byte over kMaxRequestData.
  const std::vector<std::vector<std::string>> bad = {
      {"receipt", "sale", "--item", "name=Чай,price=1.005"},
      {"receipt", "sale", "--item", "name=Чай,price=1,tax=6"},
      {"receipt", "sale", "--item", "name=" + std::string(128, 'x') + ",price=1"},
      {"receipt", "sale", "--item", "name=Чай,price=1", "--cash", "1.001"},
      {"receipt", "sale"},
      {"receipt", "gift", "--item", "name=Чай,price=1"},
      {"cash", "in", "0"},
      {"serial", "set", "012345678"},
      {"fiscalize", "--inn", "123", "--reg-number", "0000000001", "--user", "u", "--place", "p", "--address", "a",
       "--tax", "index=1,rate=20,name=НДС"},
      {"copy", "x"},
      {"tape", "-1"},
      {"table", "get", "cashier", "21"},
      {"clock", "set", "2024-02-30 10:00:00"},
      {"report", "period", "yesterday", "today"},
      {"print", "Чай \xE2\x98\x95"},
      {"raw", "256"},
      {"raw", "1", "14G"},
      {"raw", "196", std::string(2 * (kMaxRequestData + 1), 'A')},
      {"bogus"},
      {"--timeout", "0", "status"},
  };
  for (const auto& args : bad) {
    const ProgramRun run = frhost(args);
    // Status 2 stands for input refused by frhost itself, apart from 1 for a refusal by the
    // register and 3 for no answer.
    EXPECT_EQ(run.status, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << run.output;
    EXPECT_EQ(run.output, "") << "nothing for standard output";
  }
  EXPECT_EQ(lastAnswerId(), before) << "the register answered nothing else";
}

TEST_F(FrhostTest, ALostAnswerIsRecoveredWithEnqAndTheDocumentStoredOnce) {
  registerDevice();
  HostClient& client = register_.client();
  Bytes begin;
  // Cashier 20 with the password 30 as four bytes, lowest first. This begins the shift opening;
  // the document is not stored until command 18 finishes it.
  ASSERT_EQ(register_.ask(17, Bytes{20, 30, 0, 0, 0}, &begin), 0);
  // The finish's answer arrives, but the host program never took it in.
  ASSERT_TRUE(client.sendRaw(hostframe::encodeRequest(18, 4242, {})));
  const Bytes lost = client.readFrame(30000);
  ASSERT_FALSE(lost.empty());
  hostframe::Answer recovered;
  ASSERT_EQ(client.recover(4242, &recovered, 30000), Outcome::kAnswered);
  // The recovered answer is encoded again and compared with the frame first read, so every byte
  // has to agree, not just the decoded fields. The lambda only moves the answer into the type that
  // encodeAnswer takes.
  EXPECT_EQ(hostframe::encodeAnswer([&] {
              CoreApiResult r(recovered.status, recovered.data);
              r.id = recovered.id;
              return r;
            }()),
            lost);
  ShiftDocumentClose close;
  ASSERT_TRUE(decodeShiftDocumentClose(recovered.data, &close));
  // The registration was document 1 and the opening is 2. The status read next proves that
  // recovery did not run the finish again.
  EXPECT_EQ(close.document.documentNumber, 2u);
  const FullStatus s = fullStatus();
  EXPECT_EQ(s.lastDocument, 2u) << "one shift opening";
  EXPECT_EQ(s.shiftNumber, 1);
}

TEST(FrhostLine, NoAnswerAsksTwiceWithEnqAndEndsWith3) {
  // The test holds the other end of the line and never answers, so frhost has to run into its
  // timeout.
  board::PtyPair line;
  const ProgramRun run =
      runProgramCapturing(FRHOST_PATH, {"--port", line.slavePath(), "--timeout", "200", "status"}, true);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output, "frhost: status: no answer\n");
  // The bytes wait in the pseudo-terminal until frhost has ended. Up to 64 are read although 12
  // are expected, so that a repeated request would show.
  const Bytes sent = line.read(64, 500);
  // The request is ten bytes: 04, the length 05 00 for command and id, the command 10, four of id
  // and two at the end. Asking with ENQ, not sending the request again, is what keeps a command
  // from being carried out twice.
  ASSERT_EQ(sent.size(), 10u + 2) << toHex(sent);
  EXPECT_EQ(toHex(Bytes(sent.begin(), sent.begin() + 4)), "04050010") << "one request for status";
  EXPECT_EQ(toHex(Bytes(sent.end() - 2, sent.end())), "0505") << "then ENQ, twice";
}

}  // namespace
