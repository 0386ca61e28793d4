// The quick "Info" lookup of an item container against a full open of the same container and
// against the floor: reading the same bytes with pread. Containers of 2,000 and 20,000 items,
// with "Info" at the start, in the middle and at the end of the name table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/Common/Common.TKSimpleDBase64.h"
#include "tests/lib/Common/SimpleDBaseWriter.h"

namespace {

using Common::TKSimpleDBase64::TTKSimpleDBaseReader64;

struct TFixture {
  std::string Path;
  int64_t NamesEnd = 0;  // where the name table ends after "Info"'s name (what the quick lookup reads)
  int64_t EntryAt = 0, DataAt = 0, DataSize = 0;
};

const TFixture& Fixture(int count, int where) {
  static std::vector<TFixture> made(6);
  TFixture& f = made[static_cast<std::size_t>((count == 2000 ? 0 : 3) + where)];
  if (!f.Path.empty()) return f;
  TestSupport::TContainerSpec spec{5, false, 0, {}};
  const int at = where == 0 ? 0 : where == 1 ? count / 2 : count - 1;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Раздел_%06d.tkd", i);
    spec.Items.push_back({i == at ? std::string("Info") : std::string(name), "w", std::string(64, 'x')});
  }
  f.Path = "/tmp/zemblo-bench-" + std::to_string(count) + "-" + std::to_string(where) + ".tkd5";
  std::string bytes = TestSupport::BuildContainer(spec);
  if (FILE* out = std::fopen(f.Path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  // Where the pieces are, from the writer's layout: header 20 bytes, names, entries, data.
  int64_t pos = 20;
  for (int i = 0; i <= at; ++i) {
    pos += 2 + static_cast<int64_t>(spec.Items[static_cast<std::size_t>(i)].Name.size());  // width, length, name
    if (i < at) pos += 3;  // the skipped work data
  }
  f.NamesEnd = pos;
  int64_t names = 20;
  for (const auto& item : spec.Items) names += 2 + static_cast<int64_t>(item.Name.size()) + 3;
  f.EntryAt = names + 12 * at;
  f.DataAt = names + 12 * count + 64 * at;
  f.DataSize = 64;
  return f;
}

void Args(benchmark::internal::Benchmark* b) {
  for (int count : {2000, 20000})
    for (int where : {0, 1, 2}) b->Args({count, where});
}

void BM_QuickLookup(benchmark::State& state) {
  const TFixture& f = Fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    Rtl::TMemoryStream info;
    if (!TTKSimpleDBaseReader64::FastGetItemData(f.Path, "Info", info)) state.SkipWithError("no Info");
    benchmark::DoNotOptimize(info.Size());
  }
}
BENCHMARK(BM_QuickLookup)->Apply(Args);

void BM_FullOpen(benchmark::State& state) {
  const TFixture& f = Fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    TTKSimpleDBaseReader64 reader(f.Path);
    Rtl::TMemoryStream info;
    reader.GetItemData("Info", info);
    benchmark::DoNotOptimize(info.Size());
  }
}
BENCHMARK(BM_FullOpen)->Apply(Args);

// The floor: open, the same bytes with pread (header and names up to "Info", its entry and its
// data), close.
void BM_RawRead(benchmark::State& state) {
  const TFixture& f = Fixture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::vector<char> buffer(static_cast<std::size_t>(f.NamesEnd));
  char entry[12], data[64];
  for (auto _ : state) {
    int fd = open(f.Path.c_str(), O_RDONLY);
    bool ok = pread(fd, buffer.data(), buffer.size(), 0) == static_cast<ssize_t>(buffer.size()) &&
              pread(fd, entry, sizeof entry, f.EntryAt) == sizeof entry && pread(fd, data, sizeof data, f.DataAt) == sizeof data;
    close(fd);
    if (!ok) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_RawRead)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
