// The host line's own costs: framing, the frame check word, reading a frame
// from the byte source, and one trip through the transaction queue (without
// the 20 ms polls, which are the design's fixed latency).
#include <benchmark/benchmark.h>

#include <deque>

#include "board/memory_board.h"
#include "encoding/crc.h"
#include "link/host_frame.h"
#include "link/host_link.h"
#include "link/processing_queue.h"

namespace {

void BM_FrameCrc1024(benchmark::State& state) {
  const Bytes payload(1024, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(hostframe::frameCrc(1024, payload.data(), payload.size()));
  state.SetBytesProcessed(state.iterations() * 1026);
}
BENCHMARK(BM_FrameCrc1024);

void BM_EncodeAnswer(benchmark::State& state) {
  CoreApiResult result(0, Bytes(static_cast<size_t>(state.range(0)), 0x11));
  result.id = 42;
  for (auto _ : state) benchmark::DoNotOptimize(hostframe::encodeAnswer(result));
}
BENCHMARK(BM_EncodeAnswer)->Arg(3)->Arg(640)->Arg(4091);

// Hands the reader one request frame per read cycle.
class RepeatingLine : public HostLine {
 public:
  explicit RepeatingLine(Bytes frame) : frame_(std::move(frame)) {}
  bool open() override { return true; }
  void close() override {}
  int read(Bytes& out, size_t n) override {
    if (offset_ == frame_.size()) offset_ = 0;
    const size_t count = std::min(n, frame_.size() - offset_);
    out.assign(frame_.begin() + offset_, frame_.begin() + offset_ + count);
    offset_ += count;
    return static_cast<int>(count);
  }
  int write(const Bytes& bytes) override { return static_cast<int>(bytes.size()); }

 private:
  Bytes frame_;
  size_t offset_ = 0;
};

void BM_ReadFrame(benchmark::State& state) {
  board::MemoryBoard board;
  Device device(board);
  const Bytes frame = hostframe::encodeRequest(7, 99, Bytes(static_cast<size_t>(state.range(0)), 0x22));
  HostLink link(device, std::make_unique<RepeatingLine>(frame));
  CoreTransaction transaction;
  for (auto _ : state) benchmark::DoNotOptimize(link.readFrame(transaction));
}
BENCHMARK(BM_ReadFrame)->Arg(0)->Arg(1019);

void BM_QueueRoundTrip(benchmark::State& state) {
  ProcessingQueue<900> host, main;
  CoreTransaction transaction;
  transaction.command = 54;
  transaction.id = 1;
  for (auto _ : state) {
    bool done = false;
    host.post(transaction, [&done] { done = true; }, nullptr);
    CoreTransaction popped;
    main.pop(popped);
    CoreApiResult result(0, Bytes(406, 0));
    result.id = popped.id;
    main.postResult(result);
    benchmark::DoNotOptimize(host.takeResult(popped.id));
    benchmark::DoNotOptimize(done);
  }
}
BENCHMARK(BM_QueueRoundTrip);

}  // namespace
