#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/http/response_sink.h"

namespace formlet::testing {

// Collects what a response sends, one entry per SendData call.
class CollectingSink : public ResponseSink {
  public:
    void SendData(std::string_view bytes) override { sends.emplace_back(bytes); }
    std::string All() const {
        std::string all;
        for (const std::string& piece : sends) all += piece;
        return all;
    }
    std::vector<std::string> sends;
};

}  // namespace formlet::testing
