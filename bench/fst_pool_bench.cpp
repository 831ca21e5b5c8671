// Cell heaps against the system allocator for the runtime's two most common
// records: cutting and freeing states and arcs must stay constant time and
// well below new/delete of the same size.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <new>
#include <vector>

#include "fst/base/heap.h"
#include "fst/model/network.h"

namespace {

constexpr int kBatch = 1000;

std::size_t SizeOf(int record) { return record == 0 ? sizeof(fst::State) : sizeof(fst::Arc); }
const char* NameOf(int record) { return record == 0 ? "State" : "Arc"; }

// One cell cut and freed at a time: the free list hands the same cell back.
void BM_CellAllocFreePair(benchmark::State& state) {
  fst::Heap* heap = fst::INIT_HEAP(SizeOf(state.range(0)), 2048, "Bench");
  for (auto _ : state) {
    void* cell = fst::cell_alloc(heap);
    benchmark::DoNotOptimize(cell);
    fst::free_cell(cell, heap);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(NameOf(state.range(0)));
  fst::free_heap(heap);
}

void BM_NewDeletePair(benchmark::State& state) {
  std::size_t size = SizeOf(state.range(0));
  for (auto _ : state) {
    void* p = ::operator new(size);
    benchmark::DoNotOptimize(p);
    ::operator delete(p);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(NameOf(state.range(0)));
}

// A batch cut, then freed: the pattern of building a network and dropping
// it cell by cell.
void BM_CellAllocFreeBatch(benchmark::State& state) {
  fst::Heap* heap = fst::INIT_HEAP(SizeOf(state.range(0)), 2048, "Bench");
  std::vector<void*> cells(kBatch);
  for (auto _ : state) {
    for (void*& c : cells) c = fst::cell_alloc(heap);
    benchmark::DoNotOptimize(cells.data());
    for (void* c : cells) fst::free_cell(c, heap);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetLabel(NameOf(state.range(0)));
  fst::free_heap(heap);
}

void BM_NewDeleteBatch(benchmark::State& state) {
  std::size_t size = SizeOf(state.range(0));
  std::vector<void*> cells(kBatch);
  for (auto _ : state) {
    for (void*& c : cells) c = ::operator new(size);
    benchmark::DoNotOptimize(cells.data());
    for (void* c : cells) ::operator delete(c);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetLabel(NameOf(state.range(0)));
}

// A batch cut and then dropped at once by a reset, as an analyser's pools
// are when it is freed.
void BM_CellAllocReset(benchmark::State& state) {
  fst::Heap* heap = fst::INIT_HEAP(SizeOf(state.range(0)), 2048, "Bench");
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(fst::cell_alloc(heap));
    fst::reset_heap(heap);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetLabel(NameOf(state.range(0)));
  fst::free_heap(heap);
}

BENCHMARK(BM_CellAllocFreePair)->Arg(0)->Arg(1);
BENCHMARK(BM_NewDeletePair)->Arg(0)->Arg(1);
BENCHMARK(BM_CellAllocFreeBatch)->Arg(0)->Arg(1);
BENCHMARK(BM_NewDeleteBatch)->Arg(0)->Arg(1);
BENCHMARK(BM_CellAllocReset)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
