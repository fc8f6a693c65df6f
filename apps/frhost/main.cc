// frhost: drives the register over its host line, by hand and from
// scripts.
//
//   frhost [--port PATH] [--cashier N] [--password N] [--json] [--trace]
//          [--timeout MS] COMMAND ...
//
// The command line is parsed here; apps/frhost/*_commands.cc carry the
// commands out on a Session. Exit status: 0 accepted, 1 refused by the
// register, 2 usage error or bad input (nothing sent), 3 no answer.
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "apps/frhost/commands.h"
#include "client/password_options.h"
#include "client/value_text.h"

namespace {

// The raw text of the global options, checked after parsing.
struct GlobalText {
  // Empty means not given, whether on the command line or in the environment.
  std::string cashier, password;
};

// The password from the terminal, typed without echo. False when there is
// no terminal or nothing was typed.
bool promptPassword(uint8_t cashier, std::string* out) {
  // The terminal is opened directly, so the prompt appears even when standard output is redirected
  // and never mixes with the answers.
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) return false;
  struct termios saved;
  const int fd = fileno(tty);
  // Without the saved settings echo could not be restored afterwards, so the prompt is given up
  // before anything is changed.
  if (tcgetattr(fd, &saved) != 0) {
    std::fclose(tty);
    return false;
  }
  struct termios silent = saved;
  // Only echo is switched off; the terminal keeps its other modes, so a line can still be edited
  // and ends with Enter.
  silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  std::fprintf(tty, "password of cashier %u: ", cashier);
  // The prompt has no newline, so it must be flushed to be visible before the read waits.
  std::fflush(tty);
  // TCSAFLUSH also discards input typed before the prompt, which would otherwise be taken as the
  // start of the password.
  tcsetattr(fd, TCSAFLUSH, &silent);
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, tty) != nullptr;
  // Restored straight after the read and before any return, so a failed read cannot leave the
  // terminal silent.
  tcsetattr(fd, TCSAFLUSH, &saved);
  // The user's Enter was not echoed, so the cursor is moved to the next line here.
  std::fprintf(tty, "\n");
  std::fclose(tty);
  // The line ending from fgets is stripped next, so that a bare Enter counts as nothing typed.
  std::string text = read ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::memset(line, 0, sizeof line);
  if (text.empty()) return false;
  *out = text;
  return true;
}

// Turns the options' texts into GlobalOptions; false with a message. The
// password's text is never part of a message.
bool checkGlobals(GlobalText* text, bool needsPassword, GlobalOptions* options) {
  uint64_t n = 0;
  // The cashier is settled first because the password prompt below depends on it and names it.
  if (!text->cashier.empty()) {
    if (!parseNumber(text->cashier, 1, 20, &n)) {
      std::fprintf(stderr, "frhost: the cashier is a number from 1 to 20, not \"%s\"\n", text->cashier.c_str());
      return false;
    }
    options->haveCashier = true;
    options->cashier = static_cast<uint8_t>(n);
  }
  // Asks only when the chosen command needs a password, none was given, the cashier is known and
  // standard input is a terminal, so a script with redirected input is not held up by a prompt.
  // The result is not checked: if nothing was typed the text stays empty and havePassword stays
  // false.
  if (text->password.empty() && needsPassword && options->haveCashier && isatty(STDIN_FILENO)) {
    promptPassword(options->cashier, &text->password);
  }
  if (!text->password.empty()) {
    // Accepts the full 32-bit range, which makes the cast below exact; 4294967296 is refused.
    // Unlike the cashier's message, this one does not quote the text.
    if (!parseNumber(text->password, 0, 0xFFFFFFFFull, &n)) {
      std::fprintf(stderr, "frhost: the password must be a number from 0 to 4294967295\n");
      return false;
    }
    options->havePassword = true;
    options->password = static_cast<uint32_t>(n);
  }
  return true;
}

// Whether an argument might be a mistyped password option, whose value a
// usage message would then repeat.
bool mentionsPassword(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // The cast matters because tolower is undefined for negative values, which bytes of UTF-8
    // arguments can be where char is signed.
    for (char& c : arg) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Short fragments catch misspellings such as "--pasword=1234" or "--PW". They also match
    // "--new-password", so that option gets the general message too. A harmless word containing
    // "pas" merely costs the user a detailed message.
    const bool like = arg.find("pas") != std::string::npos || arg.find("pw") != std::string::npos;
    if (like && arg != "--password" && arg.rfind("--password=", 0) != 0) return true;
  }
  return false;
}

using Action = std::function<void(Session&)>;

// The registration options shared by fiscalize and preview.
void registrationOptions(CLI::App* command, RegistrationArgs* args) {
  // The options write straight into args while parsing, so the object must outlive the parse; both
  // callers pass a variable of main.
  command->add_option("--inn", args->inn, "the user's INN, 10 to 12 digits")->required();
  command->add_option("--reg-number", args->registrationNumber, "the registration number, 10 to 16 digits")
      ->required();
  command->add_option("--user", args->user, "the user's name")->required();
  command->add_option("--place", args->place, "the place of settlement")->required();
  command->add_option("--address", args->address, "the address of settlement")->required();
  // A vector option would otherwise take all the values that follow it. With extra arguments off,
  // each --tax takes one value and must be repeated for the next rate.
  command
      ->add_option("--tax", args->taxes,
                   "a tax rate, once per rate: \"index=1,rate=20,mode=included,name=НДС 20%\" "
                   "(mode whole, included or added)")
      ->required()
      ->allow_extra_args(false);
}

}  // namespace

// Parsing sends nothing: the chosen subcommand's callback only stores what to do in `action`,
// which runs once at the end, after the global options are checked. The callbacks and stored
// actions refer to variables of main, so those must be declared at this level and not inside a
// narrower block.
int main(int argc, char** argv) {
  CLI::App app{"Drives the fiscal register over its host line.", "frhost"};
  // Lets global options follow the subcommand, as in "frhost status --json". Subcommands inherit
  // this setting when they are created, so it has to come before them.
  app.fallthrough();
  // Exactly one subcommand must be given. Together with the same rule on the groups below, this
  // ensures that `action` is set once parsing succeeds; calling an empty one would throw.
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 accepted, 1 refused by the register, 2 usage error or bad input (nothing sent), "
      "3 no answer.\nPrefer FRHOST_PASSWORD (or typing it when asked) to --password: a command line is "
      "visible to every local user.\nManual: docs/frhost.md in the sources.");

  GlobalOptions options;
  GlobalText text;
  // The environment variable is used only when the option is absent from the command line; the
  // same holds for the cashier and the password.
  app.add_option("--port", options.port, "the register's host line (serial device or DIR/host of fremu)")
      ->envname("FRHOST_PORT");
  app.add_option("--cashier", text.cashier, "the cashier number, 1 to 20")->envname("FRHOST_CASHIER");
  app.add_option("--password", text.password, "the cashier's password (see below)")->envname("FRHOST_PASSWORD");
  app.add_flag("--json", options.json, "one JSON object per answer, for scripts");
  app.add_flag("--trace", options.trace, "each frame sent and received in hex on standard error");
  app.add_option("--timeout", options.timeoutMs, "milliseconds to wait for an answer before asking again")
      ->check(CLI::Range(1, 3600000));

  Action action;
  // Set during parsing by the commands made with `authenticated`, and read by checkGlobals to
  // decide whether to prompt.
  bool needsPassword = false;
  auto plain = [&](const char* name, const char* help, Action a) {
    CLI::App* command = app.add_subcommand(name, help);
    // `a` is copied because the parameter is gone by the time the callback runs; `action` belongs
    // to main and can be held by reference.
    command->callback([&action, a] { action = a; });
    return command;
  };
  auto authenticated = [&](CLI::App* parent, const char* name, const char* help) {
    CLI::App* command = parent->add_subcommand(name, help);
    // A command holds one ordinary callback, and setting another replaces it. The flag therefore
    // uses the pre-parse callback, which leaves the ordinary one free for the command's action.
    command->preparse_callback([&needsPassword](size_t) { needsPassword = true; });
    return command;
  };

  // Status and identity.
  plain("status", "short status: the shift and the cash in the drawer", runStatus);
  plain("full-status", "full status: factory number, flags, documents, free space", runFullStatus);
  plain("identity", "model data, device id and the registration values", runIdentity);
  plain("version", "firmware version and device id", runVersion);
  plain("state", "the document in progress", runState);
  plain("cancel", "cancel the document in progress", runCancel);
  plain("feed-cut", "feed the paper and cut it", runFeedCut);

  // The group does nothing by itself: "frhost serial" without "set" is a usage error.
  CLI::App* serial = app.add_subcommand("serial", "the factory number")->require_subcommand(1);
  std::string serialNumber;
  // The callback runs after the command's arguments are parsed, so serialNumber is filled by then.
  // The chain goes on from the command to its option, so required() applies to NUMBER.
  authenticated(serial, "set", "set the factory number once: exactly 10 digits")
      ->callback([&] { action = [&](Session& s) { runSetSerialNumber(s, serialNumber); }; })
      ->add_option("NUMBER", serialNumber, "10 digits")
      ->required();

  // Shared by fiscalize and preview; only one subcommand can run, so they never both fill it.
  RegistrationArgs registration;
  CLI::App* fiscalize = authenticated(&app, "fiscalize", "register (fiscalize) the register");
  registrationOptions(fiscalize, &registration);
  fiscalize->callback([&] { action = [&](Session& s) { runFiscalize(s, registration); }; });
  CLI::App* preview = authenticated(&app, "preview", "print the fiscalization report it would make; store nothing");
  registrationOptions(preview, &registration);
  preview->callback([&] { action = [&](Session& s) { runPreview(s, registration); }; });

  CLI::App* shift = app.add_subcommand("shift", "open or close the shift")->require_subcommand(1);
  authenticated(shift, "open", "open a shift")->callback([&] { action = runShiftOpen; });
  authenticated(shift, "close", "close the shift (the drawer must be empty)")->callback([&] {
    action = runShiftClose;
  });

  ReceiptArgs receipt;
  std::string receiptType;
  CLI::App* receiptCommand = authenticated(&app, "receipt", "a receipt with its positions and payments");
  // Because other words are rejected here, the last branch of the conversion below can only mean
  // purchase-return.
  receiptCommand->add_option("TYPE", receiptType, "sale, purchase, sale-return or purchase-return")
      ->required()
      ->check(CLI::IsMember({"sale", "purchase", "sale-return", "purchase-return"}));
  receiptCommand
      ->add_option("--item", receipt.items,
                   "a position, once per position: \"name=Хлеб,price=45.50,qty=2,unit=шт,section=1,tax=1,"
                   "discount=3\" (also discount-amount=0.50, code=...; \\, for a comma)")
      ->required()
      ->allow_extra_args(false);
  receiptCommand->add_option("--cash", receipt.cash, "cash paid, e.g. 100.00 (change is given for a sale)");
  receiptCommand->add_option("--card", receipt.card, "paid by card");
  receiptCommand->callback([&] {
    // The word is converted in the callback, since receiptType is still empty while the commands
    // are being set up.
    receipt.type = receiptType == "sale"           ? ReceiptType::kSale
                   : receiptType == "purchase"     ? ReceiptType::kPurchase
                   : receiptType == "sale-return" ? ReceiptType::kSaleReturn
                                                   : ReceiptType::kPurchaseReturn;
    action = [&](Session& s) { runReceipt(s, receipt); };
  });

  CLI::App* cash = app.add_subcommand("cash", "cash into or out of the drawer")->require_subcommand(1);
  // One text serves both directions; the flag passed to runCash tells a deposit from a withdrawal.
  std::string amount;
  authenticated(cash, "in", "deposit cash")
      ->callback([&] { action = [&](Session& s) { runCash(s, true, amount); }; })
      ->add_option("AMOUNT", amount, "e.g. 1000.00")
      ->required();
  authenticated(cash, "out", "withdraw cash")
      ->callback([&] { action = [&](Session& s) { runCash(s, false, amount); }; })
      ->add_option("AMOUNT", amount, "e.g. 500.00")
      ->required();

  // Reports.
  CLI::App* report = app.add_subcommand("report", "print a report")->require_subcommand(1);
  // These reports take no arguments and differ only in their type, so another of the same sort
  // needs just a row here.
  const struct {
    const char* name;
    const char* help;
    ReportType type;
  } reports[] = {{"x", "X-report of the shift", ReportType::kX},
                 {"since-registration", "totals since the last registration", ReportType::kSinceRegistration},
                 {"gross", "gross totals", ReportType::kGross},
                 {"departments", "X-report with the department totals", ReportType::kDepartments}};
  for (const auto& r : reports) {
    // Copied so that the callback can hold it by value; a reference to the loop variable would be
    // dead when the callback runs.
    const ReportType type = r.type;
    authenticated(report, r.name, r.help)->callback([&action, type] {
      action = [type](Session& s) { runReport(s, type); };
    });
  }
  // Shared by two commands with different meanings: dates for period, shift numbers for shifts.
  // They stay text here and are passed on unparsed.
  std::string from, to;
  CLI::App* period = authenticated(report, "period", "the shifts closed from FROM to TO");
  period->add_option("FROM", from, "local time YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\"")->required();
  period->add_option("TO", to, "local time YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\"")->required();
  period->callback([&] { action = [&](Session& s) { runPeriodReport(s, from, to); }; });
  CLI::App* shifts = authenticated(report, "shifts", "the shifts FIRST to LAST");
  shifts->add_option("FIRST", from, "shift number")->required();
  shifts->add_option("LAST", to, "shift number")->required();
  shifts->callback([&] { action = [&](Session& s) { runShiftsReport(s, from, to); }; });

  // Optional for tape, where empty means the whole shift, but required for copy.
  std::string documentNumber;
  CLI::App* tape = authenticated(&app, "tape", "print the control tape of the shift");
  tape->add_option("FROM", documentNumber, "go on from this document number");
  tape->callback([&] { action = [&](Session& s) { runTape(s, documentNumber); }; });
  CLI::App* copy = authenticated(&app, "copy", "print a copy of a stored document");
  copy->add_option("N", documentNumber, "the document number")->required();
  copy->callback([&] { action = [&](Session& s) { runCopy(s, documentNumber); }; });

  std::string which;
  // Reading counters needs no password, so this command is added without `authenticated`.
  CLI::App* counters = app.add_subcommand("counters", "read a counter record");
  counters->add_option("RECORD", which, "shift, registration, gross or sections")
      ->required()
      ->check(CLI::IsMember({"shift", "registration", "gross", "sections"}));
  counters->callback([&] { action = [&](Session& s) { runCounters(s, which); }; });

  // Configuration.
  CLI::App* table = app.add_subcommand("table", "read or write a table record")->require_subcommand(1);
  std::string tableName, recordNumber;
  TableSetArgs tableSet;
  // Called only after parsing, when tableName holds one of the three permitted words; anything
  // other than cashier or section is therefore discount.
  auto tableOf = [&] {
    return tableName == "cashier" ? Table::kCashiers : tableName == "section" ? Table::kSections : Table::kDiscounts;
  };
  // Both commands take the same table and record number; the options added after the `continue`
  // exist for "set" alone.
  for (const char* name : {"get", "set"}) {
    CLI::App* t = authenticated(table, name, std::strcmp(name, "get") == 0 ? "read a record" : "change a record");
    t->add_option("TABLE", tableName, "cashier, section or discount")
        ->required()
        ->check(CLI::IsMember({"cashier", "section", "discount"}));
    t->add_option("N", recordNumber, "the record number, 1 to 20")->required();
    if (std::strcmp(name, "get") == 0) {
      t->callback([&] { action = [&](Session& s) { runTableGet(s, tableOf(), recordNumber); }; });
      continue;
    }
    t->add_option("--name", tableSet.name, "the name (all tables)");
    t->add_option("--permissions", tableSet.permissions, "a cashier's permission bits, e.g. 0x0013");
    t->add_option("--new-password", tableSet.newPassword, "a cashier's new password (never shown)");
    t->add_option("--percent", tableSet.percent, "a percentage discount, e.g. 10.00");
    t->add_option("--amount", tableSet.amount, "an amount discount, e.g. 50.00");
    // `t` is captured by value because it changes with each pass of the loop; everything else
    // captured lives in main.
    t->callback([&, t] {
      tableSet.table = tableOf();
      tableSet.number = recordNumber;
      // Counting occurrences tells an option given with an empty value from one left out: --name
      // "" sets haveName with an empty name, while no --name keeps the stored one.
      tableSet.haveName = t->count("--name") > 0;
      tableSet.havePermissions = t->count("--permissions") > 0;
      tableSet.haveNewPassword = t->count("--new-password") > 0;
      action = [&](Session& s) { runTableSet(s, tableSet); };
    });
  }

  CLI::App* clock = app.add_subcommand("clock", "the register's clock")->require_subcommand(1);
  std::string time;
  // Reading the clock needs no password, while setting it does.
  clock->add_subcommand("get", "read the clock")->callback([&] { action = runClockGet; });
  authenticated(clock, "set", "set the clock")
      ->callback([&] { action = [&](Session& s) { runClockSet(s, time); }; })
      ->add_option("TIME", time, "local time \"YYYY-MM-DD HH:MM:SS\"")
      ->required();

  CLI::App* printer = app.add_subcommand("printer", "the printer setting")->require_subcommand(1);
  std::string setting, width;
  authenticated(printer, "get", "read the paper width")->callback([&] { action = runPrinterGet; });
  CLI::App* printerSet = authenticated(printer, "set", "set the paper width");
  printerSet->add_option("SETTING", setting, "width")->required()->check(CLI::IsMember({"width"}));
  printerSet->add_option("N", width, "the paper width value, 0 to 255 (above 60: the wide layout)")->required();
  printerSet->callback([&] { action = [&](Session& s) { runPrinterSetWidth(s, width); }; });

  TextStyle style;
  // The preset "left" applies when --align is not given.
  std::string printText, align = "left";
  CLI::App* print = app.add_subcommand("print", "print a text");
  print->add_option("TEXT", printText, "the text (UTF-8)")->required();
  print->add_option("--align", align, "left, center or right")->check(CLI::IsMember({"left", "center", "right"}));
  // The style options are bound directly to the fields of `style`, so an option left out keeps the
  // default from TextStyle.
  print->add_option("--font", style.font, "font 0 to 3")->check(CLI::Range(0, 3));
  print->add_option("--spacing", style.lineSpacing, "line spacing 0 to 5")->check(CLI::Range(0, 5));
  print->add_flag("--bold", style.bold, "bold");
  print->add_flag("--inverse", style.inverse, "white on black");
  print->add_flag("--double", style.doubleSize, "double size");
  print->add_flag("--cut", style.cut, "cut the paper after the text");
  print->callback([&] {
    // Alignment arrives as a word and is converted here once parsing is done.
    style.alignment = align == "center" ? Alignment::kCenter : align == "right" ? Alignment::kRight : Alignment::kLeft;
    action = [&](Session& s) { runPrint(s, style, printText); };
  });

  BenchArgs bench;
  CLI::App* benchCommand =
      app.add_subcommand("bench", "time round trips of commands 51, 3 and 54; the emulator's memory around them "
                                  "(progress on a terminal and a summary line on standard error)");
  // The limit applies to each command; the benchmark runs three, so a count of 1000 makes 3000
  // round trips.
  benchCommand->add_option("--count", bench.count, "round trips of each command (default 1000)")
      ->check(CLI::Range(1, 100000000));
  // Zero cannot be given, because runBench takes it to mean that the process must be looked up
  // from the port.
  benchCommand->add_option("--pid", bench.pid, "the emulator's process (default: the fremu serving --port)")
      ->check(CLI::PositiveNumber);
  benchCommand->callback([&] { action = [&](Session& s) { runBench(s, bench); }; });

  std::string code, hexData;
  // Any cashier and password a raw request needs are part of HEX, so there is no prompt and the
  // command is not an authenticated one here.
  CLI::App* raw = app.add_subcommand("raw", "send one request as it is and show the answer's bytes");
  raw->add_option("CODE", code, "the command code, decimal or 0x..")->required();
  raw->add_option("HEX", hexData, "the command data as hex digits (authenticated commands begin with the "
                                  "cashier and the password, 4 bytes little-endian)");
  raw->callback([&] { action = [&](Session& s) { runRaw(s, code, hexData); }; });

  try {
    // The values are copied into the variables above and the callbacks run before this returns.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    // Both help requests derive from ParseError, so they must be caught before it; otherwise
    // asking for help would end as a usage error. exit() prints the help and returns 0.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Done on the failing path as well, before the message is chosen.
    hidePasswordArguments(argc, argv);
    // The parser's message may quote an argument, so when one looks like a password option only a
    // general message is printed.
    if (mentionsPassword(argc, argv)) {
      std::fprintf(stderr, "frhost: the command line is not right; see frhost --help\n");
    } else {
      std::fprintf(stderr, "frhost: %s\nsee frhost --help\n", e.what());
    }
    // The library's own error codes are not passed on, because scripts rely on the four statuses
    // listed above.
    return exitcode::kUsage;
  }
  // Must follow the parse, which still needs to read the values from argv.
  hidePasswordArguments(argc, argv);
  // The prompt for a missing password happens in here, before the session is created.
  if (!checkGlobals(&text, needsPassword, &options)) return exitcode::kUsage;
  // Only the text is overwritten; the parsed number in `options` is what the session receives.
  std::fill(text.password.begin(), text.password.end(), '\0');

  // Declared before the session, which is given a pointer to it, so it is destroyed after the
  // session.
  Output output(options.json);
  Session session(options, &output);
  action(session);
  // The command has left its outcome in the session, and that becomes the exit status.
  return session.exit();
}
