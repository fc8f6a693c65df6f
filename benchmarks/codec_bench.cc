// The small pieces every receipt goes through: a host item decoded into its
// values, money rounded, and a 10-position receipt laid out and rendered
// into the printer's bytes.
#include <benchmark/benchmark.h>

#include "benchmarks/bench_register.h"
#include "documents/create_document.h"
#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/decimal.h"
#include "encoding/tlv.h"

namespace {

// One position as the host sends it (command 7), split into its items and
// each value read.
void BM_TlvDecode(benchmark::State& state) {
  const Bytes encoded = bench::tenPositions()[6];
  for (auto _ : state) {
    Tlv position;
    if (!position.decode(encoded)) return state.SkipWithError("the item does not decode");
    bool ok = false;
    const TlvList items = position.toStlv(&ok);
    uint64_t sum = 0;
    for (const Tlv& item : items) {
      switch (item.tag()) {
        case kItemNameTag: sum += item.toText().size(); break;
        case kPriceTag: sum += item.toVln(); break;
        case kQuantityTag: sum += static_cast<uint64_t>(item.toFvln().mantissa()); break;
        default: sum += item.toByte(); break;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TlvDecode);

// A price times a quantity brought to kopecks, and a tax share of a sum.
void BM_DecimalRound(benchmark::State& state) {
  const Decimal price(100, 12345);
  const Decimal quantity(1000, 1333);
  const Decimal share(10000, 1667);
  for (auto _ : state) {
    Decimal sum, tax;
    Decimal::product(price, quantity, Decimal::kDefaultScale, &sum);
    Decimal::product(sum, share, Decimal::kDefaultScale, &tax);
    benchmark::DoNotOptimize(tax.rescaled(10));
  }
}
BENCHMARK(BM_DecimalRound);

// The head, the ten positions' lines and the foot with the totals and the
// fiscal sign, as the printer gets them.
void BM_RenderReceipt(benchmark::State& state) {
  bench::BenchRegister reg(bench::generated(bench::closedShifts(1)));
  Device& device = reg.device();
  Cashier cashier;
  device.tables.cashiers().readCashier(20, &cashier);
  std::shared_ptr<BaseWorkDocument> document = createDocument(
      device, kindByte(DocumentKind::Receipt), device.identity.getModelData(), device.identity.getRegData(), cashier);
  if (!document || document->open({0}) != 0) return state.SkipWithError("the receipt cannot be opened");
  for (const Bytes& encoded : bench::tenPositions()) {
    Tlv position;
    Bytes printed;
    if (!position.decode(encoded) || document->addTag(position, &printed) != 0) {
      return state.SkipWithError("a position is refused");
    }
  }
  uint16_t missing = 0;
  if (document->complete(device.board.now(), device.identity.getDeviceId(), Bytes(16, 0), &missing) != 0) {
    return state.SkipWithError("the receipt cannot be completed");
  }
  const auto& receipt = static_cast<const ReceiptDoc&>(*document);
  size_t bytes = 0;
  for (auto _ : state) {
    Bytes out = receipt.printHeader();
    for (const ReceiptOperation& position : receipt.positions()) {
      const Bytes lines = position.printLines();
      out.insert(out.end(), lines.begin(), lines.end());
    }
    const Bytes foot = receipt.printFooter(true);
    out.insert(out.end(), foot.begin(), foot.end());
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderReceipt)->Unit(benchmark::kMicrosecond);

}  // namespace
