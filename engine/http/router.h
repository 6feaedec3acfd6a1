#pragma once

#include <string>
#include <string_view>

#include "engine/core/engine_state.h"
#include "engine/http/response_sink.h"
#include "engine/render/page_assembly.h"

namespace formlet {

// A path containing this marker (case-sensitive, anywhere) asks for a fresh page of the
// current form rather than for a file.
inline constexpr std::string_view kPageMarker = "FMC";

// Handles one complete request taken from `requestBuffer`, which is emptied first:
//  1. the request text moves to ReceivedChunk; a text shorter than 2 characters is dropped;
//  2. ParseRequest; a request it cannot take apart is answered "400 Bad Request" and ends;
//  3. ApplyPostedData on RequestData: texts, options, then the host's click handlers;
//  4. "ASPRequest" of the previous form with the decoded data, failures ignored;
//     while host handlers already run (a handler waits in pause and the loop turns), steps
//     3 and 4 are skipped, and a request carrying data is answered with the page of the
//     current form (step 6) whatever its path;
//  5. LastRequestTime := now;
//  6. a path with the page marker builds the page file and is answered with it;
//  7. the path is resolved inside the page directory and answered (ServeRequest).
// Failures of the other steps rise to the caller. No byte of the answer is sent before the
// answer is known in full (page built, file read), so when a failure rises nothing has been
// sent for this request unless a send itself failed, and the caller can answer 500.
void HandleRequest(EngineState& state, PageWorkspace& workspace, ResponseSink& connection,
                   std::string& requestBuffer);

// Builds the page of the current form into the page file SolutionName + ".html" of the
// page directory. The page is what the live form gives (GeneratePage may write the page it
// built last again when nothing has changed), and the file is written on every call.
void BuildPageFile(EngineState& state, PageWorkspace& workspace);

// Resolves `path` inside the page directory and sends the response for it.
void ServeRequest(EngineState& state, ResponseSink& connection, std::string_view path);

}  // namespace formlet
