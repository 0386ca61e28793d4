// Applies a package folder to a client folder through the update engine, as the wizard does,
// and reports what the benchmark compares: the largest gap between two questions to go on (the
// window processes its pending messages there) and the peak memory.
//   bench_update <package folder> <client folder> <backup folder>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/Platform.Files.h"
#include "platform/Platform.Folders.h"
#include "platform/Platform.Process.h"
#include "update/Update.Transaction.h"

namespace {

using namespace Update::Transaction;
namespace Files = Platform::Files;
using Clock = std::chrono::steady_clock;

struct TQuiet : IUpdateReport {
  int Failures = 0;
  void Log(const std::string&) override {}
  void FileProgress(int) override {}
  void Failure(const std::string& text) override {
    ++Failures;
    std::fprintf(stderr, "%s\n", text.c_str());
  }
};

// Measures the longest time the driver was not asked (from the start to the end of the run).
struct TGapMeter : IUpdateControl {
  Clock::time_point Last = Clock::now();
  double LargestMs = 0;
  void Tick() {
    const auto now = Clock::now();
    LargestMs = std::max(LargestMs, std::chrono::duration<double, std::milli>(now - Last).count());
    Last = now;
  }
  bool GoOn() override {
    Tick();
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_update <package> <client> <backup>\n");
    return 2;
  }
  const std::string package = argv[1], client = argv[2], backup = argv[3];
  if (package.empty() || client.empty() || backup.empty() || !Files::DirectoryExists(package) ||
      !Files::DirectoryExists(client)) {
    std::fprintf(stderr, "bench_update: the package and client folders must exist\n");
    return 2;
  }
  TQuiet report;
  TGapMeter control;
  const char d = Platform::Folders::PathDelimiter();
  TUpdateTransaction run(backup + ".journal", {backup});
  std::vector<TPlannedFile> plan;
  std::function<void(const std::string&)> walk = [&](const std::string& relative) {
    for (const auto& e : Files::FindEntries(package + relative, "*")) {
      const std::string r = relative + d + e.Name;
      if (e.IsDirectory) walk(r);
      else plan.push_back({r, package + r, client + r, backup + r});
    }
  };
  walk("");
  const auto files = plan.size();
  control.Last = Clock::now();  // the gaps of the run itself
  run.Apply(plan, report, control);
  run.Finish(&control);
  control.Tick();
  std::printf("files=%zu failures=%d largest_gap_ms=%.1f peak_rss_kb=%lld\n", files, report.Failures, control.LargestMs,
              static_cast<long long>(Platform::Process::PeakMemoryKb()));
  return report.Failures ? 1 : 0;
}
