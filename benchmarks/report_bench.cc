// The reports over a full archive: the control tape of a shift of 3000
// receipts and the report for a period that covers the whole archive of N
// documents, each printed to a printer that takes every byte. The period
// report also shows the most heap it held beyond what it started with,
// beside what reading one stored shift close takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include "benchmarks/bench_register.h"
#include "encoding/coding.h"

namespace {

using bench::BenchRegister;

void BM_ControlTape(benchmark::State& state) {
  BenchRegister reg(bench::generated(bench::openShiftOf(3000)));
  if (reg.device().status.receiptCount() != 3000) return state.SkipWithError("the shift does not hold 3000 receipts");
  for (auto _ : state) {
    if (reg.command(58, BenchRegister::credentials()) != 0) {
      state.SkipWithError("the control tape failed");
      break;
    }
  }
}
BENCHMARK(BM_ControlTape)->Unit(benchmark::kMillisecond);

// The heap one stored document takes while it is held: the last shift
// close read back.
size_t oneDocumentHeap(BenchRegister& reg) {
  DocDescriptor close;
  uint32_t n = reg.device().status.lastDocNumber();
  for (; n > 0 && reg.archive().readDescriptor(n, &close); --n) {
    if (close.docKind() == kindByte(DocumentKind::CycleClose)) break;
  }
  bench::countHeap();
  std::shared_ptr<BaseWorkDocument> document;
  reg.archive().readDocument(n, &document);
  return bench::heapPeak();
}

void BM_PeriodReport(benchmark::State& state) {
  BenchRegister reg(bench::generated(bench::closedShifts(static_cast<uint32_t>(state.range(0)))));
  DocDescriptor first;
  if (!reg.archive().readDescriptor(1, &first)) return state.SkipWithError("no first descriptor");
  Bytes period = {5};
  putFixed32(&period, first.dateTime() - 1);
  putFixed32(&period, static_cast<uint32_t>(std::time(nullptr)));
  const Bytes request = BenchRegister::credentials(period);
  size_t held = 0;
  for (auto _ : state) {
    bench::countHeap();
    const int status = reg.command(177, request);
    held = std::max(held, bench::heapPeak());
    if (status != 0) {
      state.SkipWithError("the report failed");
      break;
    }
  }
  state.counters["peak_heap_bytes"] = static_cast<double>(held);
  state.counters["one_document_heap_bytes"] = static_cast<double>(oneDocumentHeap(reg));
  state.counters["shifts"] = reg.device().status.shiftNumber();
}
BENCHMARK(BM_PeriodReport)->Arg(10000)->Arg(249000)->Unit(benchmark::kMillisecond);

}  // namespace
