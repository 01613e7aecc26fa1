// Signing benchmark: GetTwitterCURL's signing of a status update, the signing rule (base string, key,
// HMAC-SHA1, Base64, percent-encoding) applied to its parameter string, beside a warm post of the same
// status (DoTweet to the stand-in on 127.0.0.1, in this process): the signing's share of a post. For
// information also the HMAC-SHA1 of the same base string alone, the whole request build (nonce,
// timestamp, parameter string, signed URL) and GetTwitterCURL with its transfer object.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "StandinPosting.h"
#include "framework/Text.h"
#include "kit/SHA1MBS.h"
#include "twitter/OAuthUtil.h"
#include "twitter/SigningDetail.h"
#include "twitter/TransferObjects.h"

namespace {

using bench::kStatus;
const std::string kEndpoint = "http://twitter.com/statuses/update.xml";
// The method as GetTwitterCURL passes it on: a string, not a literal to convert on every call.
const std::string kMethod = "POST";

void SetUpCredentials() {
    OAuthUtil::gConsumer_Key = "Kq7Xb2RmT9vLw4NcYp8HsZ";
    OAuthUtil::gConsumer_Secret = "vR3nQ8xLm2Tk7YbW5pZc9HdJ4sFg6AeU1oNiKyXt";
    OAuthUtil::gOAuth_Access_Token = "42-atG7mV2xK9pQ4wL8nZ3bR6tY1cH5sJ";
    OAuthUtil::gOAuth_Access_Token_Secret = "atsP3kW8qN2xL7vB4mT9zR6cY1hG5jD0fS";
}

std::string Trailing() { return "status=" + EncodeURLComponent(kStatus); }

// The status update's parameter string, drawn once: both sides of the ratio work on the same one.
const std::string& StatusParameters() {
    static const std::string p = [] {
        SetUpCredentials();
        return OAuthUtil::detail::BuildParameterString("", OAuthUtil::RandomString(32), OAuthUtil::MakeTimeStamp(),
                                                       Trailing());
    }();
    return p;
}

// Its signature base string and signing key (the signing rule's first two steps, written out).
std::string BaseString() {
    return kMethod + "&" + EncodeURLComponent(kEndpoint) + "&" + EncodeURLComponent(StatusParameters());
}
std::string Key() { return OAuthUtil::gConsumer_Secret + "&" + OAuthUtil::gOAuth_Access_Token_Secret; }

// The reference: the HMAC of the very base string and key the signing builds.
void BM_HmacAlone(benchmark::State& state) {
    SetUpCredentials();
    const std::string base = BaseString();
    const std::string key = Key();
    if (EncodeURLComponent(EncodeBase64(SHA1MBS::HMAC(key, base), 76)) !=
        OAuthUtil::SignatureFor(kMethod, kEndpoint, StatusParameters(), OAuthUtil::gOAuth_Access_Token_Secret)) {
        state.SkipWithError("the reference does not hash what the signing hashes");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SHA1MBS::HMAC(key, base));
}

// The signing rule as GetTwitterCURL applies it to a status update's parameter string.
void BM_Signing(benchmark::State& state) {
    SetUpCredentials();
    const std::string& p = StatusParameters();
    const std::string& secret = OAuthUtil::gOAuth_Access_Token_Secret;
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::SignatureFor(kMethod, kEndpoint, p, secret));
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
            OAuthUtil::detail::SignedURL(kMethod, kEndpoint, p, OAuthUtil::gOAuth_Access_Token_Secret));
    }
}

// For information: the whole of GetTwitterCURL, the configured (unperformed) transfer object included.
void BM_GetTwitterCURL(benchmark::State& state) {
    SetUpCredentials();
    const std::string trailing = Trailing();
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::GetTwitterCURL(kMethod, kEndpoint, "", trailing));
}

// The whole of a warm status update: DoTweet signing and sending it to the stand-in, which checks the
// signature; libcurl was opened by an earlier post.
void BM_WarmPost(benchmark::State& state) {
    static standin::Server server;
    static const bench::StandinSettings settings(server.hostPort());
    bench::UseStandinKeys(server.config());
    if (!settings.ok() || !OAuthUtil::DoTweet(kStatus, nullptr, 1).sent) {
        state.SkipWithError("the stand-in did not take the post");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::DoTweet(kStatus, nullptr, 1));
    server.clearRecords();
}

// Sub-steps, to see where the signing's time goes.
void BM_Part_Nonce(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::RandomString(32));
}
void BM_Part_Timestamp(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OAuthUtil::MakeTimeStamp());
}
void BM_Part_EncodeParameters(benchmark::State& state) {
    const std::string& p = StatusParameters();
    for (auto _ : state) benchmark::DoNotOptimize(EncodeURLComponent(p));
}

// Many short repetitions, shuffled among all the benchmarks: this machine's speed changes over seconds,
// and with 9 repetitions of half a second the ratio moved between 1.2 and 1.5 from run to run.
constexpr int kRepetitions = 99;
constexpr double kRepetitionSeconds = 0.02;
void Repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)->MinTime(kRepetitionSeconds)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_HmacAlone)->Apply(Repeated);
BENCHMARK(BM_Signing)->Apply(Repeated);
BENCHMARK(BM_WarmPost)->Apply(Repeated);
BENCHMARK(BM_SignedURL)->Apply(Repeated);
BENCHMARK(BM_GetTwitterCURL)->Apply(Repeated);
BENCHMARK(BM_Part_Nonce)->Apply(Repeated);
BENCHMARK(BM_Part_Timestamp)->Apply(Repeated);
BENCHMARK(BM_Part_EncodeParameters)->Apply(Repeated);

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

    const auto sign = reporter.medianNs.find("BM_Signing");
    const auto post = reporter.medianNs.find("BM_WarmPost");
    if (sign == reporter.medianNs.end() || post == reporter.medianNs.end()) return 0;  // filtered out
    std::printf("signing: %.0f ns per status update, a warm post %.0f ns:\n"
                "  signing %.2f %% of the post (goal: at most 1 %%)\n",
                sign->second, post->second, 100 * sign->second / post->second);
    const auto hmac = reporter.medianNs.find("BM_HmacAlone");
    if (hmac == reporter.medianNs.end()) return 0;
    const double h = hmac->second;
    std::printf("  for information: HMAC-SHA1 of its %zu-byte base string alone %.0f ns (signing %.2f x HMAC)\n",
                BaseString().size(), h, sign->second / h);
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
