// Signing benchmark: GetTwitterCURL's signing of a status update, the signing rule (base string, key,
// HMAC-SHA1, Base64, percent-encoding) applied to its parameter string, against the HMAC-SHA1 of the
// same base string alone. For information also the whole request build (nonce, timestamp, parameter
// string, signed URL) and GetTwitterCURL with its transfer object. Prints the ratios of the medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "framework/Text.h"
#include "kit/SHA1MBS.h"
#include "twitter/OAuthUtil.h"
#include "twitter/SigningDetail.h"
#include "twitter/TransferObjects.h"

namespace {

// A message of 122 characters with the trailer, as the main window sends it.
const std::string kStatus =
    "Trying the new Kestrune build this morning: the window opens at once, and posting from my desk takes no "
    "time at all. Nice! - [via Kestrune]";
const std::string kEndpoint = "http://twitter.com/statuses/update.xml";

void SetUpCredentials() {
    OAuthUtil::gConsumer_Key = "Kq7Xb2RmT9vLw4NcYp8HsZ";
    OAuthUtil::gConsumer_Secret = "vR3nQ8xLm2Tk7YbW5pZc9HdJ4sFg6AeU1oNiKyXt";
    OAuthUtil::gOAuth_Access_Token = "42-atG7mV2xK9pQ4wL8nZ3bR6tY1cH5sJ";
    OAuthUtil::gOAuth_Access_Token_Secret = "atsP3kW8qN2xL7vB4mT9zR6cY1hG5jD0fS";
}

std::string Trailing() { return "status=" + EncodeURLComponent(kStatus); }

// The signature base string of a status update (the signing rule's first step, written out).
std::string BaseString() {
    SetUpCredentials();
    const std::string p = OAuthUtil::detail::BuildParameterString("", OAuthUtil::RandomString(32),
                                                                  OAuthUtil::MakeTimeStamp(), Trailing());
    return "POST&" + EncodeURLComponent(kEndpoint) + "&" + EncodeURLComponent(p);
}

// The reference: the HMAC of the very base string the signing builds.
void BM_HmacAlone(benchmark::State& state) {
    const std::string base = BaseString();
    const std::string key = OAuthUtil::gConsumer_Secret + "&" + OAuthUtil::gOAuth_Access_Token_Secret;
    for (auto _ : state) benchmark::DoNotOptimize(SHA1MBS::HMAC(key, base));
}

// The signing rule as GetTwitterCURL applies it to a status update's parameter string.
void BM_Signing(benchmark::State& state) {
    SetUpCredentials();
    const std::string p = OAuthUtil::detail::BuildParameterString("", OAuthUtil::RandomString(32),
                                                                  OAuthUtil::MakeTimeStamp(), Trailing());
    const std::string& secret = OAuthUtil::gOAuth_Access_Token_Secret;
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::SignatureFor("POST", kEndpoint, p, secret));
}

// For information: everything GetTwitterCURL computes (nonce, timestamp, parameter string, signature,
// signed URL), without the transfer object it fills.
void BM_SignedURL(benchmark::State& state) {
    SetUpCredentials();
    const std::string trailing = Trailing();
    for (auto _ : state) {
        const std::string nonce = OAuthUtil::RandomString(32);
        const std::string timestamp = OAuthUtil::MakeTimeStamp();
        const std::string p = OAuthUtil::detail::BuildParameterString("", nonce, timestamp, trailing);
        benchmark::DoNotOptimize(
            OAuthUtil::detail::SignedURL("POST", kEndpoint, p, OAuthUtil::gOAuth_Access_Token_Secret));
    }
}

// For information: the whole of GetTwitterCURL, the configured (unperformed) transfer object included.
void BM_GetTwitterCURL(benchmark::State& state) {
    SetUpCredentials();
    const std::string trailing = Trailing();
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::GetTwitterCURL("POST", kEndpoint, "", trailing));
}

// Sub-steps, to see where the signing's time goes.
void BM_Part_Nonce(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::RandomString(32));
}
void BM_Part_Timestamp(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::MakeTimeStamp());
}
void BM_Part_EncodeParameters(benchmark::State& state) {
    SetUpCredentials();
    const std::string p = OAuthUtil::detail::BuildParameterString("", OAuthUtil::RandomString(32),
                                                                  OAuthUtil::MakeTimeStamp(), Trailing());
    for (auto _ : state) benchmark::DoNotOptimize(EncodeURLComponent(p));
}

constexpr int kRepetitions = 9;
BENCHMARK(BM_HmacAlone)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Signing)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_SignedURL)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetTwitterCURL)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Part_Nonce)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Part_Timestamp)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK(BM_Part_EncodeParameters)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The console table shows the median of each benchmark only, and keeps it for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> medians;
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            medianNs[run.run_name.function_name] =
                run.GetAdjustedRealTime() * (1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
            medians.push_back(run);
        }
        ConsoleReporter::ReportRuns(medians);
    }
    std::map<std::string, double> medianNs;
};

}  // namespace

int main(int argc, char** argv) {
    // The repetitions of all benchmarks run in random order, so that a slow spell of the machine falls
    // on both sides of a ratio alike (an option given on the command line still wins).
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto hmac = reporter.medianNs.find("BM_HmacAlone");
    const auto sign = reporter.medianNs.find("BM_Signing");
    if (hmac == reporter.medianNs.end() || sign == reporter.medianNs.end()) return 0;  // filtered out
    const double h = hmac->second;
    std::printf("signing: %.0f ns per status update, HMAC-SHA1 of its %zu-byte base string alone %.0f ns:\n"
                "  ratio %.2f (goal: within 1.25)\n",
                sign->second, BaseString().size(), h, sign->second / h);
    const auto url = reporter.medianNs.find("BM_SignedURL");
    if (url != reporter.medianNs.end())
        std::printf("  for information: nonce + timestamp + parameter string + signed URL %.0f ns (%.2f x HMAC)\n",
                    url->second, url->second / h);
    const auto whole = reporter.medianNs.find("BM_GetTwitterCURL");
    if (whole != reporter.medianNs.end())
        std::printf("  for information: whole GetTwitterCURL, transfer object included %.0f ns (%.2f x HMAC)\n",
                    whole->second, whole->second / h);
    return 0;
}
