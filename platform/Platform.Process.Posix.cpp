/*
 * Linux implementations of the process queries: they read the /proc/self entries, write straight
 * to file descriptor 1, and ask getrusage for the peak.
 */
#include "Platform.Process.h"

#include <sys/resource.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace Platform::Process {

std::string SystemExecutablePath() {
  std::string buffer(4096, '\0');
  // readlink adds no terminating null, so exactly n bytes are kept; a failed call gives an empty
  // string.
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  return n > 0 ? buffer.substr(0, static_cast<std::size_t>(n)) : std::string();
}

std::vector<std::string> SystemCommandLineArgs() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  // The first piece is the program name, which CommandLineArgs leaves out.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

bool WriteToConsole(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    // write may accept only part of the text, so the loop resumes at the first unwritten byte; an
    // error or a zero count returns false.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int64_t PeakMemoryKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is already measured in kilobytes.
  return usage.ru_maxrss;
}

}  // namespace Platform::Process
