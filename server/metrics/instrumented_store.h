// A store that times every call and counts its failures, around any other store.
#pragma once

#include <memory>

#include "metrics/service_metrics.h"
#include "store/store.h"

namespace zaqora::metrics {

std::unique_ptr<Store> instrumented(std::unique_ptr<Store> inner, ServiceMetrics& metrics);

}  // namespace zaqora::metrics
