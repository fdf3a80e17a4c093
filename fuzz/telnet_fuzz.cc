// The telnet layer a caller's bytes pass on a socket line, before line input
// sees them. The first byte picks the chunk size (b % 7 + 1) in which one
// filter receives the rest of the input; a second filter receives it in one
// piece: commands split across reads must give the same data and answers.
// The data never grows, the answers are whole three-byte commands, and text
// without CR comes through Escape and Receive unchanged.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/telnet.h"

namespace {

using platform::TelnetFilter;

void CheckAnswers(const std::string& reply) {
  if (reply.size() % 3 != 0) fuzz::Finding("answer of a broken length");
  for (size_t i = 0; i + 2 < reply.size(); i += 3) {
    unsigned char iac = static_cast<unsigned char>(reply[i]);
    unsigned char verb = static_cast<unsigned char>(reply[i + 1]);
    if (iac != TelnetFilter::kIac || verb < TelnetFilter::kWill ||
        verb > TelnetFilter::kDont) {
      fuzz::Finding("answer that is not an option command");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = data[0] % 7 + 1;
  std::string in = fuzz::Bytes(data + 1, size - 1);

  TelnetFilter split, whole;
  std::string split_reply = split.Greeting(), whole_reply = whole.Greeting();
  std::string split_data;
  for (size_t at = 0; at < in.size(); at += chunk) {
    split_data += split.Receive(in.substr(at, chunk), &split_reply);
  }
  std::string whole_data = whole.Receive(in, &whole_reply);
  if (split_data != whole_data || split_reply != whole_reply) {
    fuzz::Finding("a split read filters differently");
  }
  if (whole_data.size() > in.size()) fuzz::Finding("filtered data grew");
  CheckAnswers(whole_reply);

  std::string text = in;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  TelnetFilter fresh;
  std::string reply;
  if (fresh.Receive(TelnetFilter::Escape(text), &reply) != text) {
    fuzz::Finding("escaped text does not come through unchanged");
  }
  if (!reply.empty()) fuzz::Finding("escaped text drew an answer");
  return 0;
}
