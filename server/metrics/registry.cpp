/*
 * Keeps metrics grouped into families by name and writes them as Prometheus text. Registering a
 * metric stores its value object in a deque and appends a Series that points to it, or stores a
 * callback to be asked later. Callers update through the returned reference, using atomics, while
 * render walks the families in the order they were first registered. The family list has no lock,
 * so registration must be over before another thread renders.
 */
#include "metrics/registry.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zaqora::metrics {
namespace {

// Upper bounds in seconds. They must ascend, because observe stops at the first bound that is
// large enough.
constexpr double kLatencyBuckets[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                      0.1,   0.25,   0.5,   1,    2.5,   5,    10};

std::string number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // Whole numbers are written in full: 1234567890 stays as it is, where %.9g would give
  // 1.23456789e+09. The limit keeps the digits well inside the buffer.
  if (v == std::floor(v) && std::fabs(v) < 1e15) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Label values stand in double quotes on one line, so a raw quote or newline would break the
// output.
std::string escapeLabel(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out.push_back(c);
  }
  return out;
}

// Help text is not quoted, so unlike in escapeLabel a double quote passes unchanged.
std::string escapeHelp(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else out.push_back(c);
  }
  return out;
}

// The extra pair carries a bucket's bound: route=sync with le=0.005 gives
// {route="sync",le="0.005"}. With nothing to write the result is empty, not "{}".
std::string labelText(const Labels& labels, const std::string& extraName = "",
                      const std::string& extraValue = "") {
  if (labels.empty() && extraName.empty()) return "";
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : labels) {
    if (!first) out += ',';
    first = false;
    out += name + "=\"" + escapeLabel(value) + "\"";
  }
  if (!extraName.empty()) {
    if (!first) out += ',';
    out += extraName + "=\"" + escapeLabel(extraValue) + "\"";
  }
  return out + "}";
}

}  // namespace

std::span<const double> latencyBuckets() { return kLatencyBuckets; }

// One bucket more than there are bounds; the last takes values above the highest bound.
Histogram::Histogram(std::span<const double> bounds)
    : bounds_(bounds.begin(), bounds.end()),
      buckets_(new std::atomic<std::uint64_t>[bounds.size() + 1]) {
  for (std::size_t i = 0; i <= bounds_.size(); ++i) buckets_[i].store(0);
}

void Histogram::observe(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, also becomes 0.
  if (!(seconds >= 0)) seconds = 0;
  // Finds the first bound not below the value. With the latency bounds, 0.003 passes 0.001 and
  // 0.0025 and lands at index 2, as does 0.005 itself; 12 passes all 13 bounds and lands at index
  // 13.
  std::size_t i = 0;
  while (i < bounds_.size() && seconds > bounds_[i]) ++i;
  buckets_[i].fetch_add(1, std::memory_order_relaxed);
  sumNanos_.fetch_add(static_cast<std::uint64_t>(seconds * 1e9), std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
}

// Finds or makes the family. The help of the first registration is kept, and a second type for the
// same name throws. Labels are not compared, so callers must give each series of a name different
// ones.
Registry::Family& Registry::family(const std::string& name, const std::string& help, Type type) {
  for (auto& f : families_) {
    if (f->name == name) {
      if (f->type != type) throw std::logic_error("metric " + name + " made with two types");
      return *f;
    }
  }
  families_.push_back(std::make_unique<Family>(Family{name, help, type, {}}));
  return *families_.back();
}

Counter& Registry::counter(const std::string& name, const std::string& help, Labels labels) {
  // A deque never moves its elements when it grows at the end, so references handed out earlier,
  // and the pointers in Series, stay valid.
  auto& c = counters_.emplace_back();
  family(name, help, Type::Counter).series.push_back({std::move(labels), &c, nullptr, nullptr, {}});
  return c;
}

Gauge& Registry::gauge(const std::string& name, const std::string& help, Labels labels) {
  auto& g = gauges_.emplace_back();
  family(name, help, Type::Gauge).series.push_back({std::move(labels), nullptr, &g, nullptr, {}});
  return g;
}

Histogram& Registry::histogram(const std::string& name, const std::string& help,
                               std::span<const double> bounds, Labels labels) {
  auto& h = histograms_.emplace_back(bounds);
  family(name, help, Type::Histogram)
      .series.push_back({std::move(labels), nullptr, nullptr, &h, {}});
  return h;
}

// read runs on the rendering thread at every render, so whatever it captures must live as long as
// rendering goes on.
void Registry::gaugeFn(const std::string& name, const std::string& help,
                       std::function<double()> read) {
  family(name, help, Type::Gauge).series.push_back({{}, nullptr, nullptr, nullptr, std::move(read)});
}

void Registry::counterFn(const std::string& name, const std::string& help,
                         std::function<double()> read, Labels labels) {
  family(name, help, Type::Counter)
      .series.push_back({std::move(labels), nullptr, nullptr, nullptr, std::move(read)});
}

std::string Registry::render() const {
  std::string out;
  for (const auto& f : families_) {
    out += "# HELP " + f->name + " " + escapeHelp(f->help) + "\n";
    out += "# TYPE " + f->name + " " +
           (f->type == Type::Counter ? "counter"
            : f->type == Type::Gauge ? "gauge"
                                     : "histogram") +
           "\n";
    for (const auto& s : f->series) {
      if (s.histogram) {
        const auto& h = *s.histogram;
        // Read the buckets first and derive the count from them, so one scrape is consistent.
        std::uint64_t cumulative = 0;
        for (std::size_t i = 0; i < h.bounds().size(); ++i) {
          // Prometheus buckets are cumulative: stored counts of 2, 3 and 0 are written as 2, 5 and
          // 5.
          cumulative += h.bucket(i);
          out += f->name + "_bucket" + labelText(s.labels, "le", number(h.bounds()[i])) + " " +
                 std::to_string(cumulative) + "\n";
        }
        // Adds the bucket above the last bound, so the +Inf line and _count show the same total.
        cumulative += h.bucket(h.bounds().size());
        out += f->name + "_bucket" + labelText(s.labels, "le", "+Inf") + " " +
               std::to_string(cumulative) + "\n";
        out += f->name + "_sum" + labelText(s.labels) + " " + number(h.sum()) + "\n";
        out += f->name + "_count" + labelText(s.labels) + " " + std::to_string(cumulative) + "\n";
        continue;
      }
      // A series with neither a counter nor a gauge was made by gaugeFn or counterFn and is read
      // through its callback.
      const double v = s.counter  ? double(s.counter->value())
                       : s.gauge  ? double(s.gauge->value())
                                  : s.read();
      out += f->name + labelText(s.labels) + " " + number(v) + "\n";
    }
  }
  return out;
}

}  // namespace zaqora::metrics
