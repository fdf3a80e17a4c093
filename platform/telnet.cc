#include "platform/telnet.h"

#include <cctype>

namespace platform {

namespace {
std::string Command(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(TelnetFilter::kIac),
                     static_cast<char>(verb), static_cast<char>(option)};
}
}  // namespace

TelnetMode TelnetModeFromName(const std::string& name, bool* known) {
  std::string n;
  for (unsigned char c : name) {
    if (!std::isspace(c)) n += static_cast<char>(std::tolower(c));
  }
  if (known) *known = true;
  if (n == "negotiate") return TelnetMode::kNegotiate;
  if (n == "raw") return TelnetMode::kRaw;
  if (known && !n.empty() && n != "answer") *known = false;
  return TelnetMode::kAnswer;
}

TelnetFilter::TelnetFilter(Connection connection) {
  if (connection == Connection::kTakenOver) {
    unsure_ours_.set();
    unsure_theirs_.set();
  }
}

std::string TelnetFilter::Greeting() {
  will_echo_ = will_sga_ = true;
  return Command(kWill, kEcho) + Command(kWill, kSuppressGoAhead);
}

std::string TelnetFilter::Escape(const std::string& out) {
  std::string escaped;
  escaped.reserve(out.size());
  for (char c : out) {
    escaped += c;
    if (static_cast<unsigned char>(c) == kIac) escaped += c;
  }
  return escaped;
}

void TelnetFilter::Negotiate(unsigned char verb, unsigned char option,
                             std::string* reply) {
  // Answer only what changes a state, so that two sides never loop. An
  // option whose state is unknown counts as changing at its first request.
  if (reply->size() >= kMaxPendingReply) return;
  bool ours = option == kEcho || option == kSuppressGoAhead;
  bool& on = option == kEcho ? will_echo_ : will_sga_;
  std::bitset<256>& unsure_side =
      verb == kDo || verb == kDont ? unsure_ours_ : unsure_theirs_;
  bool unsure = unsure_side[option];
  unsure_side[option] = false;
  switch (verb) {
    case kDo:
      if (!ours) {
        if (!refused_will_[option]) *reply += Command(kWont, option);
        refused_will_[option] = true;
      } else if (!on || unsure) {
        on = true;
        *reply += Command(kWill, option);
      }
      break;
    case kDont:
      if (ours ? on || unsure : unsure) {
        if (ours) {
          on = false;
        } else {
          refused_will_[option] = true;
        }
        *reply += Command(kWont, option);
      }
      break;
    case kWill:
      if (option != kSuppressGoAhead) {
        if (!refused_do_[option]) *reply += Command(kDont, option);
        refused_do_[option] = true;
      } else if (!do_sga_ || unsure) {
        do_sga_ = true;
        *reply += Command(kDo, option);
      }
      break;
    case kWont:
      if (option == kSuppressGoAhead ? do_sga_ || unsure : unsure) {
        if (option == kSuppressGoAhead) {
          do_sga_ = false;
        } else {
          refused_do_[option] = true;
        }
        *reply += Command(kDont, option);
      }
      break;
    default:
      break;
  }
}

std::string TelnetFilter::Receive(const std::string& in, std::string* reply) {
  std::string data;
  for (char ch : in) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::kCr:
        state_ = State::kData;
        if (c == 0 || c == '\n') break;
        [[fallthrough]];
      case State::kData:
        if (c == kIac) {
          state_ = State::kIac;
        } else {
          data += ch;
          if (c == '\r') state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (c == kIac) {
          data += ch;
          state_ = State::kData;
        } else if (c == kSb) {
          state_ = State::kSub;
        } else if (c >= kWill && c <= kDont) {
          verb_ = c;
          state_ = State::kVerb;
        } else {
          state_ = State::kData;  // a two-byte command: NOP, GA, AYT ...
        }
        break;
      case State::kVerb:
        Negotiate(verb_, c, reply);
        state_ = State::kData;
        break;
      case State::kSub:
        if (c == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        state_ = c == kSe ? State::kData : State::kSub;
        break;
    }
  }
  return data;
}

}  // namespace platform
