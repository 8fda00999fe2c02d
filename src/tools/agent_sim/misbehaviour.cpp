#include "tools/agent_sim/misbehaviour.h"

#include <functional>
#include <memory>
#include <thread>

#include "agent/agent.h"
#include "lan_protocol/json_writer.h"
#include "tools/agent_sim/simulated_desktop.h"

namespace agent_sim {

namespace {

constexpr std::size_t kOversizeScreen = 9 * 1024 * 1024;

SimulatedDesktop& desktop_of(agent::Agent& agent) { return static_cast<SimulatedDesktop&>(agent.desktop()); }

// 0 to 60 ms, from a generator per thread (the server's threads serve
// events side by side).
double event_delay() {
  thread_local std::uint32_t state =
      0x9e3779b9u ^ static_cast<std::uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  state = state * 1664525u + 1013904223u;
  return static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 0.06;
}

}  // namespace

std::optional<Misbehaviour> parse_misbehaviour(const std::string& text) {
  for (Misbehaviour m : {Misbehaviour::none, Misbehaviour::stall, Misbehaviour::slow_body,
                         Misbehaviour::oversize_screen, Misbehaviour::png_screen, Misbehaviour::error_message,
                         Misbehaviour::error_plain, Misbehaviour::slow_events, Misbehaviour::hang_command,
                         Misbehaviour::sluggish_events}) {
    if (text == misbehaviour_name(m)) return m;
  }
  return std::nullopt;
}

const char* misbehaviour_name(Misbehaviour m) {
  switch (m) {
    case Misbehaviour::none: return "none";
    case Misbehaviour::stall: return "stall";
    case Misbehaviour::slow_body: return "slow-body";
    case Misbehaviour::oversize_screen: return "oversize-screen";
    case Misbehaviour::png_screen: return "png-screen";
    case Misbehaviour::error_message: return "error-message";
    case Misbehaviour::error_plain: return "error-plain";
    case Misbehaviour::slow_events: return "slow-events";
    case Misbehaviour::hang_command: return "hang-command";
    case Misbehaviour::sluggish_events: return "sluggish-events";
  }
  return "none";
}

bool MisbehaviourHooks::step_in(agent::Agent& agent, Moment moment, httplib::Response& res) {
  SimulatedDesktop& desktop = desktop_of(agent);
  const Misbehaviour mis = desktop.with_state([](SimState& s) { return s.misbehaviour; });
  switch (moment) {
    case Moment::any_request:
      if (mis == Misbehaviour::error_message) {
        agent::Reply reply = agent::refusal(503, "เครื่องนักเรียนไม่พร้อมให้บริการชั่วคราว");
        res.status = reply.status;
        res.set_content(lan_protocol::write_compact(lan_protocol::Value(reply.body)),
                        "application/json; charset=utf-8");
        return true;
      }
      if (mis == Misbehaviour::error_plain) {
        res.status = 500;
        res.set_content("agent failure", "text/plain");
        return true;
      }
      if (mis == Misbehaviour::stall) desktop.pause(options_.stall_seconds);
      return false;
    case Moment::command:
      // Held like a computer too busy to answer; the console must give up
      // (or be closed) first.
      if (mis == Misbehaviour::hang_command) desktop.pause(options_.stall_seconds);
      return false;
    case Moment::remote_event:
      // Answers that come late by differing amounts: events sent side by
      // side are then recorded out of the order they were sent in.
      if (mis == Misbehaviour::slow_events) desktop.pause(event_delay());
      // An agent whose input takes a second each: what the console still
      // has waiting piles up behind it.
      if (mis == Misbehaviour::sluggish_events) desktop.pause(1.0);
      return false;
  }
  return false;
}

bool MisbehaviourHooks::send_screen(agent::Agent& agent, std::string& jpeg, httplib::Response& res) {
  SimulatedDesktop& desktop = desktop_of(agent);
  const Misbehaviour mis = desktop.with_state([](SimState& s) { return s.misbehaviour; });
  switch (mis) {
    case Misbehaviour::png_screen:
      res.set_content(std::move(jpeg), "image/png");
      return true;
    case Misbehaviour::oversize_screen:
      // Bytes after the end-of-image marker: a decoder stops before them.
      jpeg.resize(kOversizeScreen, '\0');
      res.set_content(std::move(jpeg), "image/jpeg");
      return true;
    case Misbehaviour::slow_body: {
      // About 40 pieces, one every 0.1 s: the whole body takes longer than
      // any single wait of the client's time-out, but no gap does.
      auto body = std::make_shared<std::string>(std::move(jpeg));
      const std::size_t piece = std::max<std::size_t>(1, body->size() / 40 + 1);
      const std::atomic<bool>& stopping = stopping_;
      res.set_content_provider(body->size(), "image/jpeg",
                               [&desktop, &stopping, body, piece](std::size_t offset, std::size_t,
                                                                  httplib::DataSink& sink) {
                                 std::size_t n = std::min(piece, body->size() - offset);
                                 if (offset > 0) desktop.pause(0.1);
                                 if (stopping) return false;
                                 return sink.write(body->data() + offset, n);
                               });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace agent_sim
