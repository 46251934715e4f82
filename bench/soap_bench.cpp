// soap_http_request of one envelope holding 100 requests: DBGet of one
// column of 100 extensions rows, and DBIndex of the users table, each
// answered in the bus envelope (only the last answer is kept).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_tables.h"
#include "foundation/run_locks.h"
#include "soap/soap_http.h"

namespace {

std::string envelope(const std::string& requests) {
  return "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/"
         "envelope/\"><soapenv:Body>" +
         requests + "</soapenv:Body></soapenv:Envelope>";
}

void soap_envelope_of_100(benchmark::State& state, bool get) {
  bench_tables tables("soap");
  std::string requests;
  for (int i = 0; i < 100; ++i) {
    int row = extensions.new_row(false);
    extensions.set(row, col_first_name, str::format("Name %d", i), false,
                   false);
    requests += get ? "<DBGet><Table>extensions</Table><Index>" +
                          std::to_string(row) +
                          "</Index><Column><Name>first_name</Name></Column>"
                          "</DBGet>"
                    : "<DBIndex><Table>users</Table></DBIndex>";
  }
  str body(envelope(requests).c_str());
  ctrl_run_mutex.lock();
  for (auto _ : state) {
    int status = 200;
    str reason, response;
    soap_http_request(body, status, reason, response, nullptr);
    if (status != 200 || response.empty()) state.SkipWithError("no answer");
  }
  ctrl_run_mutex.unlock();
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetBytesProcessed(state.iterations() * int64_t(body.length()));
}
void soap_100_db_get(benchmark::State& state) {
  soap_envelope_of_100(state, true);
}
void soap_100_db_index(benchmark::State& state) {
  soap_envelope_of_100(state, false);
}
BENCHMARK(soap_100_db_get);
BENCHMARK(soap_100_db_index);

}  // namespace

BENCHMARK_MAIN();
