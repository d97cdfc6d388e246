// A TEST DOUBLE of the Microsoft Edge WebView2 runtime, for the Windows program's tests under
// Wine, where no WebView2 runtime can be had. It is never installed or shipped: the tests copy
// it into a throw-away Wine prefix exactly where the real runtime's library lies
// (...\<version>\EBWebView\x64\EmbeddedBrowserWebView.dll) and record it the way the real one
// is recorded, so the program finds it and enters it the same way.
//
// It is built from the program's own declarations (shell/platform/windows/webview2_com.h), so it
// cannot tell whether those agree with Microsoft's runtime: that was checked against Microsoft's
// published header, and each interface there names its reference page. What it shows is what
// the program does with a runtime that behaves as documented.
//
// It plays the browser: it completes the environment and the controller, loads a document the
// program navigates to (navigation starting, the document's resource request, navigation
// completed), and on a test script's word raises the other events the program listens to:
// resource requests, page messages, navigations the page starts, new-window requests, process
// failures. It records everything the program does with it, one JSON object a line.
//
//   ZAQPOP_STAND_IN_SCRIPT  a file of JSON lines: an optional first {"setup": {...}}, then steps
//                           (see run_step below); read once, when the program enters.
//   ZAQPOP_STAND_IN_RECORD  the JSON-lines record it writes; each answered resource's bytes go
//                           beside it as <record>.body.<n>.
//
// A step that waits and times out is recorded ("step timed out") and ends the process with 99, so
// a test never hangs on a program that did not do its part.
#include <windows.h>
// After windows.h, which they need.
#include <objidl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/windows/webview2_com.h"
#include "platform/windows/wide.h"

namespace wv = zaqpop::webview2;
using nlohmann::json;
using zaqpop::windows::utf8;
using zaqpop::windows::wide;

namespace {

// Posted by later() and answered in procedure(). The WM_APP range is set aside for an
// application's private messages, so it does not clash with the system's.
constexpr UINT kRunTasks = WM_APP + 17;
constexpr UINT_PTR kTick = 1;
// What methods of a closed view or its controller answer, so the program meets the same error it
// would get from a runtime whose view has gone.
constexpr HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
// COREWEBVIEW2_WEB_RESOURCE_CONTEXT of a top document.
constexpr int kContextDocument = 1;

// COM's rule for returned strings: the callee allocates with CoTaskMemAlloc and the caller frees
// with CoTaskMemFree, so a pointer into a std::wstring would not do. The extra element is the
// terminator: "GET" takes four wchar_t, eight bytes.
LPWSTR task_text(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

std::string text_of(LPCWSTR text) { return text ? utf8(text) : std::string(); }

// '*' stands for any run of characters, as in WebView2's resource filters.
bool wildcard_match(const std::wstring& pattern, const std::wstring& text) {
  // `star` remembers the latest '*' and `mark` the place in the text where its run currently ends.
  // Remembering just the latest star is enough, since an earlier one gains nothing by taking more
  // once a later one has been reached.
  size_t p = 0, t = 0, star = std::wstring::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      mark = t;
    } else if (star != std::wstring::npos) {
      // A mismatch after a star: let the star swallow one more character and try again from there.
      // With "a*c" against "abcc" the star first takes "b", the pattern ends one character early,
      // and the second retry gives the star "bc", which matches.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // The text has been used up, so what is left of the pattern may be stars alone, which match
  // nothing. The pattern has to cover the whole text, not a part of it.
  return p == pattern.size();
}

// ---- The browser's state, records and script ------------------------------------------------

class CoreView;
class ControllerObject;
class EnvironmentObject;

// The one place the COM objects below share: they record through it, queue their completions in it
// and read the test's setup from it. Work reaches the program by two routes, both through a hidden
// window's messages: tasks queued by later(), and script steps run from a timer. Both need the
// program's thread to be pumping messages, and nothing here is locked, so that thread is the one
// to use it from.
class Browser {
 public:
  static Browser& get() {
    static Browser* browser = new Browser();  // lives as long as the process
    return *browser;
  }

  // Reads the script, opens the record and makes the window that carries the browser's work to
  // the program's thread. Once.
  void start();

  void record(json line) {
    // The line is kept in memory even without a record file, because the wait and await-answer
    // steps search records_ for what has happened.
    records_.push_back(line);
    if (!record_file_) return;
    // An indent of -1 keeps the object on one line, and the replace handler turns invalid UTF-8
    // into a substitute character where dump() would otherwise throw. The flush below puts the
    // line on its way to disk before a crash or ExitProcess can lose it.
    std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), record_file_);
    std::fflush(record_file_);
  }
  // A call of a method no step of the program's was expected to make.
  HRESULT unexpected(const char* method) {
    record({{"event", "unexpected call"}, {"method", method}});
    return E_NOTIMPL;
  }
  // Writes an answered resource's bytes beside the record; answers the file's name.
  std::string keep_body(const std::string& bytes) {
    // Bodies are numbered from 1 over the life of the process: a record named run.jsonl gets
    // run.jsonl.body.1, then run.jsonl.body.2. The record line holds the name without its folder,
    // so a test looks for it beside the record.
    std::wstring name = record_path_ + L".body." + std::to_wstring(++bodies_);
    if (FILE* file = _wfopen(name.c_str(), L"wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
    size_t cut = name.find_last_of(L"\\/");
    return utf8(cut == std::wstring::npos ? name : name.substr(cut + 1));
  }

  // Work for the program's thread after the current call has returned, as the runtime's
  // completions and events come.
  void later(std::function<void()> task) {
    // Queued before the message is posted. run_tasks empties the whole queue at once, so a message
    // whose task has already run simply finds nothing to do. start() must have made the window
    // first.
    tasks_.push_back(std::move(task));
    PostMessageW(window_, kRunTasks, 0, 0);
  }

  // Calls one of the program's handlers, noting that the program is inside it.
  template <class Call>
  void in_handler(Call call) {
    // A depth and not a flag: a handler that shows a message box runs its own message loop, and a
    // step or task can enter another handler from inside it. dismiss_dialog reads the depth to
    // tell whether the box was opened during a handler.
    ++handler_depth_;
    call();
    --handler_depth_;
  }

  const json& setup() const { return setup_; }
  // Counts from 1, and the entry point uses the number to pick that attempt's outcome from the
  // setup.
  int next_attempt() { return ++attempts_; }

  // Holds the reference the object was created with, which is not given back, so the environment
  // outlasts the program's own releases.
  EnvironmentObject* environment = nullptr;
  ControllerObject* controller = nullptr;
  // Borrowed from the newest controller, without a reference of its own. It stays valid because
  // the browser keeps its reference to that controller.
  CoreView* view = nullptr;
  // The window the close-window step sends WM_CLOSE to. It is set when a controller is asked for
  // and follows put_ParentWindow.
  HWND parent = nullptr;

 private:
  Browser() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  void run_tasks();
  void run_steps();
  // Runs one step; false when it waits for something that has not happened yet.
  bool run_step(const json& step);
  bool matches(const json& line, const json& step) const;
  bool dismiss_dialog();

  bool started_ = false;
  HWND window_ = nullptr;
  FILE* record_file_ = nullptr;
  std::wstring record_path_;
  int bodies_ = 0;
  int attempts_ = 0;
  int handler_depth_ = 0;
  // An empty object and not null, because json::value() throws on a null and the setup is queried
  // even when the script has no setup line.
  json setup_ = json::object();
  std::vector<json> steps_;
  size_t next_step_ = 0;
  bool script_done_ = false;
  // The tick count at which the current step was first tried; 0 means that no step is being timed.
  ULONGLONG waiting_since_ = 0;
  std::vector<json> records_;
  std::deque<std::function<void()>> tasks_;
};

// ---- COM objects ---------------------------------------------------------------------------

// Reference counting and QueryInterface for an object of one interface (and the interfaces it
// extends, which share its pointer).
template <class Interface>
class Object : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The same pointer serves IUnknown and the interfaces a subclass names in answers(), which
    // works because those extend one another in a single chain.
    if (IsEqualGUID(asked, IID_IUnknown) || answers(asked)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;
  virtual bool answers(REFIID) const { return false; }

 private:
  // Starts at 1: whoever writes `new` holds the first reference and must release it or hand it on.
  // The destructor is protected, so outside code has to go through Release().
  std::atomic<ULONG> references_{1};
};

// What the program hands in as a resource's answer; found again through a private interface id.
constexpr GUID kIidStandInResponse = {
    0x5a9c3e10, 0x7b2d, 0x4c61, {0x9e, 0x44, 0x2f, 0x80, 0x13, 0xd7, 0x6a, 0x01}};
// Holds a reference to the program's stream from construction to destruction, so the program may
// release its own as soon as the response has been made.
class Response final : public Object<wv::WebResourceResponse> {
 public:
  Response(IStream* content, int status, std::string reason, std::string headers)
      : content(content), status(status), reason(std::move(reason)), headers(std::move(headers)) {
    if (content) content->AddRef();
  }
  std::string bytes() const {
    std::string out;
    if (!content) return out;
    // Reads on from the stream's present position and does not rewind, so a second call would get
    // what is left, normally nothing. A read at the end can still report success, hence the test
    // for zero bytes. A body of 40000 bytes arrives as 16384, 16384 and 7232.
    char chunk[16384];
    ULONG read = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &read)) && read > 0) out.append(chunk, read);
    return out;
  }
  IStream* content;
  int status;
  std::string reason;
  std::string headers;

 protected:
  ~Response() override {
    if (content) content->Release();
  }
  // Answering the private id is what lets put_Response tell this class from another implementation
  // of the same interface.
  bool answers(REFIID asked) const override { return IsEqualGUID(asked, kIidStandInResponse); }
};

class Request final : public Object<wv::WebResourceRequest> {
 public:
  explicit Request(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = task_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override {
    return Browser::get().unexpected("WebResourceRequest.put_Uri");
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* value) override {
    *value = task_text(L"GET");
    return S_OK;
  }

 private:
  std::wstring uri_;
};

// Carries one resource request to the program and its answer back. It owns a reference to both, so
// the answer can still be read after the handlers have let go of theirs.
class ResourceArgs final : public Object<wv::WebResourceRequestedArgs> {
 public:
  explicit ResourceArgs(const std::wstring& uri) : request_(new Request(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Request(wv::WebResourceRequest** value) override {
    // Getters that hand out an interface add a reference for the caller, who releases it when
    // done.
    request_->AddRef();
    *value = request_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(wv::WebResourceResponse** value) override {
    if (response_) response_->AddRef();
    *value = response_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(wv::WebResourceResponse* value) override {
    // A successful QueryInterface has already added the reference that response_ takes over below,
    // so none is added there. A null value skips the query and clears an earlier answer.
    Response* ours = nullptr;
    if (value && FAILED(value->QueryInterface(kIidStandInResponse, reinterpret_cast<void**>(&ours)))) {
      Browser::get().record({{"event", "foreign response"}});
      return E_INVALIDARG;
    }
    // Comes after the query has added its reference, so setting the same response twice does not
    // drop its count to zero in between.
    if (response_) response_->Release();
    response_ = ours;
    return S_OK;
  }
  // Borrowed: the pointer is good while these arguments are alive and no other answer is set.
  Response* response() const { return response_; }

 protected:
  ~ResourceArgs() override {
    request_->Release();
    if (response_) response_->Release();
  }

 private:
  Request* request_;
  Response* response_ = nullptr;
};

// The program's verdict on a navigation: handlers call put_Cancel, and browse() reads cancelled()
// after they have returned.
class StartingArgs final : public Object<wv::NavigationStartingArgs> {
 public:
  StartingArgs(std::wstring uri, bool user) : uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = task_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown**) override {
    return Browser::get().unexpected("NavigationStartingArgs.get_RequestHeaders");
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel_ = value != FALSE;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }

 private:
  std::wstring uri_;
  bool user_;
  bool cancel_ = false;
};

class NewWindowArgs final : public Object<wv::NewWindowRequestedArgs> {
 public:
  NewWindowArgs(std::wstring uri, bool user) : uri_(std::move(uri)), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) override {
    *value = task_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(wv::CoreWebView* value) override {
    // Notes whether a window was supplied without keeping the pointer, so no reference has to be
    // managed.
    new_window_set_ = value != nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(wv::CoreWebView** value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_;
    return S_OK;
  }
  bool handled() const { return handled_; }
  bool new_window_set() const { return new_window_set_; }

 private:
  std::wstring uri_;
  bool user_;
  bool handled_ = false;
  bool new_window_set_ = false;
};

class CompletedArgs final : public Object<wv::NavigationCompletedArgs> {
 public:
  CompletedArgs(bool success, int status) : success_(success), status_(status) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override {
    *value = success_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* value) override {
    *value = status_;
    return S_OK;
  }

 private:
  bool success_;
  int status_;
};

class FailedArgs final : public Object<wv::ProcessFailedArgs> {
 public:
  explicit FailedArgs(int kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* value) override {
    *value = kind_;
    return S_OK;
  }

 private:
  int kind_;
};

class MessageArgs final : public Object<wv::WebMessageReceivedArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring json_text)
      : source_(std::move(source)), json_(std::move(json_text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = task_text(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override {
    *value = task_text(json_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override {
    // Parsing with exceptions off makes bad JSON a discarded value, which is not a string and so
    // takes the error path. The message "hi", quotes included, comes back as hi; {"a":1} gives a
    // null pointer and E_INVALIDARG.
    json parsed = json::parse(utf8(json_), nullptr, false);
    if (!parsed.is_string()) {
      *value = nullptr;
      return E_INVALIDARG;
    }
    *value = task_text(wide(parsed.get<std::string>()));
    return S_OK;
  }

 private:
  std::wstring source_;
  std::wstring json_;
};

class SettingsObject final : public Object<wv::Settings3> {
 public:
// Makes the getter and setter of one on/off setting. A setting reads TRUE until it has been
// written, and each write is recorded under the setting's own name, so a test can check what the
// program switched off.
#define ZAQPOP_STAND_IN_FLAG(Name)                                 \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {     \
    *value = flags_.count(#Name) ? flags_[#Name] : TRUE;           \
    return S_OK;                                                   \
  }                                                                \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {      \
    flags_[#Name] = value;                                         \
    Browser::get().record(                                         \
        {{"event", "setting"}, {"name", #Name}, {"value", value != FALSE}}); \
    return S_OK;                                                   \
  }
  // The order of these lines is free: they override methods whose places in the vtable come from
  // the Settings3 declaration.
  ZAQPOP_STAND_IN_FLAG(IsScriptEnabled)
  ZAQPOP_STAND_IN_FLAG(IsWebMessageEnabled)
  ZAQPOP_STAND_IN_FLAG(AreDefaultScriptDialogsEnabled)
  ZAQPOP_STAND_IN_FLAG(IsStatusBarEnabled)
  ZAQPOP_STAND_IN_FLAG(AreDevToolsEnabled)
  ZAQPOP_STAND_IN_FLAG(AreDefaultContextMenusEnabled)
  ZAQPOP_STAND_IN_FLAG(AreHostObjectsAllowed)
  ZAQPOP_STAND_IN_FLAG(IsZoomControlEnabled)
  ZAQPOP_STAND_IN_FLAG(IsBuiltInErrorPageEnabled)
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override {
    *value = task_text(L"Mozilla/5.0 (stand-in)");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
    Browser::get().record({{"event", "setting"}, {"name", "UserAgent"}, {"value", text_of(value)}});
    return S_OK;
  }
  ZAQPOP_STAND_IN_FLAG(AreBrowserAcceleratorKeysEnabled)
#undef ZAQPOP_STAND_IN_FLAG

 protected:
  bool answers(REFIID asked) const override {
    // Both ids lead to the same object, so the program can take the basic settings from the view
    // and ask them for the newer interface.
    return IsEqualGUID(asked, wv::kIidSettings) || IsEqualGUID(asked, wv::kIidSettings3);
  }

 private:
  std::map<std::string, BOOL> flags_;
};

// The handlers the program added for one event, in the order added.
template <class Handler>
class Event {
 public:
  HRESULT add(const char* name, Handler* handler, wv::EventToken* token) {
    if (!handler || !token) return E_POINTER;
    handler->AddRef();
    // Tokens count up from 1 and are not reused. Being the map's keys, they also keep the handlers
    // in the order they were added. The reference taken above lasts until remove() or clear().
    token->value = ++last_;
    handlers_[last_] = handler;
    Browser::get().record({{"event", "hooked"}, {"name", name}});
    return S_OK;
  }
  HRESULT remove(wv::EventToken token) {
    // A token that is no longer there, for example after clear(), is passed over and still answers
    // S_OK.
    auto found = handlers_.find(token.value);
    if (found != handlers_.end()) {
      found->second->Release();
      handlers_.erase(found);
    }
    return S_OK;
  }
  void clear() {
    for (auto& [token, handler] : handlers_) handler->Release();
    handlers_.clear();
  }
  template <class Args>
  void raise(wv::CoreWebView* sender, Args* args) {
    // Works on a copy that holds its own references, because a handler may remove itself or close
    // the view, which changes the map and could free the handler while it runs. A handler removed
    // during the round is therefore still called in that round.
    std::vector<Handler*> now;
    for (auto& [token, handler] : handlers_) {
      handler->AddRef();
      now.push_back(handler);
    }
    for (Handler* handler : now) {
      Browser::get().in_handler([&] { handler->Invoke(sender, args); });
      handler->Release();
    }
  }
  bool empty() const { return handlers_.empty(); }

 private:
  std::int64_t last_ = 0;
  std::map<std::int64_t, Handler*> handlers_;
};

// One page. The browser's side raises events, from script steps and queued tasks; the program's
// side is the interface it calls. close() is the divide: afterwards there are no handlers left to
// raise events to, and calls such as Navigate and ExecuteScript answer kInvalidState.
class CoreView final : public Object<wv::CoreWebView> {
 public:
  CoreView() : settings_(new SettingsObject()) {}

  // The browser's side ------------------------------------------------------------------------

  // A navigation of the main frame (or, with `frame`, of a frame in it): asked of the program,
  // then, unless it cancels, the document is requested and the navigation completes.
  void browse(const std::wstring& uri, bool user, bool frame) {
    if (closed_) return;
    auto* args = new StartingArgs(uri, user);
    (frame ? frame_starting_ : starting_).raise(this, args);
    // Read before the Release, which may destroy the arguments.
    bool cancelled = args->cancelled();
    args->Release();
    // Recorded after the handlers have run, since the verdict is part of the line. Whatever they
    // did themselves, such as running a script, therefore stands earlier in the record.
    Browser::get().record({{"event", frame ? "frame navigation starting" : "navigation starting"},
                           {"uri", utf8(uri)},
                           {"user", user},
                           {"cancelled", cancelled}});
    // closed_ is tested again because a handler may have closed the view meanwhile. A frame's
    // navigation ends here: it requests no document and leaves the page's address as it was.
    if (cancelled || frame || closed_) return;
    json answer = request(uri, kContextDocument);
    // Set before the completed event, so a handler that asks for the source sees the new address,
    // even when the document failed.
    source_ = uri;
    // An unanswered request has no status and counts as 0, a failure. 204 succeeds; 404 does not,
    // and its handlers hear error status 1.
    int status = answer.value("status", 0);
    bool success = status >= 200 && status < 300;
    auto* done = new CompletedArgs(success, success ? 0 : 1);
    completed_.raise(this, done);
    done->Release();
    Browser::get().record(
        {{"event", "navigation completed"}, {"uri", utf8(uri)}, {"success", success}});
  }

  // A request for `uri`, as the page's loading makes them; answers what was recorded.
  json request(const std::wstring& uri, int context) {
    json line = {{"event", "response"}, {"uri", utf8(uri)}};
    bool filtered = false;
    // A filter with context 0 takes requests of every kind; another value must equal the request's
    // own. A filter for context 1 thus catches the document browse() asks for, but not a step's
    // request that leaves its context at 0.
    for (const auto& [pattern, filter_context] : filters_) {
      if (wildcard_match(pattern, uri) && (filter_context == 0 || filter_context == context)) {
        filtered = true;
      }
    }
    line["filtered"] = filtered;
    // Without a matching filter the program's handlers are not called, so a missing filter shows
    // up as filtered false and not as a silent handler.
    if (!filtered) {
      // The real browser would go to the network for it.
      line["answered"] = false;
      Browser::get().record(line);
      return line;
    }
    auto* args = new ResourceArgs(uri);
    // The answer is looked for as soon as the handlers return, so the program has to set it inside
    // its handler; one set later is not seen.
    resources_.raise(this, args);
    if (Response* response = args->response()) {
      // The stream can be read just once here, so the bytes are held in a string that serves both
      // the size and the kept file.
      std::string bytes = response->bytes();
      line["answered"] = true;
      line["status"] = response->status;
      line["reason"] = response->reason;
      line["headers"] = response->headers;
      line["size"] = bytes.size();
      line["body"] = Browser::get().keep_body(bytes);
    } else {
      line["answered"] = false;
    }
    args->Release();
    Browser::get().record(line);
    return line;
  }

  void new_window(const std::wstring& uri, bool user) {
    // No window is opened whatever the program answers; the line records whether it handled the
    // request itself and whether it supplied a view.
    auto* args = new NewWindowArgs(uri, user);
    windows_.raise(this, args);
    Browser::get().record({{"event", "new window"},
                           {"uri", utf8(uri)},
                           {"handled", args->handled()},
                           {"new_window_set", args->new_window_set()}});
    args->Release();
  }

  void post(const std::wstring& source, const std::string& message) {
    // The message is JSON text, and the source is whatever the step claims, which lets a test post
    // as a page other than the one loaded.
    auto* args = new MessageArgs(source, wide(message));
    messages_.raise(this, args);
    args->Release();
  }

  void fail(int kind) {
    // Recorded before the handlers run, so the program's reaction follows it in the record. The
    // handlers are also called before the view closes below, because closing would drop them.
    Browser::get().record({{"event", "process failed"}, {"kind", kind}});
    auto* args = new FailedArgs(kind);
    failures_.raise(this, args);
    args->Release();
    // With the browser process gone the view is closed for good.
    if (kind == wv::kBrowserProcessExited) close();
  }

  void close() {
    // Set first, so a call the program makes while its handlers are being released already finds
    // the view closed. Dropping the handlers also breaks the cycle in which they hold the
    // program's objects and those hold the view. Closing twice does no more than clear empty
    // lists.
    closed_ = true;
    starting_.clear();
    frame_starting_.clear();
    completed_.clear();
    resources_.clear();
    windows_.clear();
    messages_.clear();
    failures_.clear();
  }
  bool closed() const { return closed_; }
  const std::wstring& source() const { return source_; }

  // The program's side ------------------------------------------------------------------------

  HRESULT STDMETHODCALLTYPE get_Settings(wv::Settings** value) override {
    if (closed_) return kInvalidState;
    settings_->AddRef();
    *value = settings_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override {
    *value = task_text(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (closed_) return kInvalidState;
    // Counted at the call and not when the page loads, so a script added after Navigate() shows a
    // count above 0 even while the navigation is still queued.
    ++navigations_;
    std::wstring target = uri ? uri : L"";
    Browser::get().record({{"event", "navigate"}, {"uri", utf8(target)}});
    // Keeps the view alive until the queued task has run, even if the program releases its last
    // reference first. The address was copied above because the caller's pointer need not outlast
    // the call. Should the view be closed by then, browse() returns at once.
    AddRef();
    Browser::get().later([this, target] {
      browse(target, false, false);
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override {
    return Browser::get().unexpected("NavigateToString");
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(wv::NavigationStartingHandler* handler,
                                                   wv::EventToken* token) override {
    return starting_.add("NavigationStarting", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(wv::EventToken token) override {
    return starting_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_ContentLoading");
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(wv::EventToken) override {
    return Browser::get().unexpected("remove_ContentLoading");
  }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_SourceChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(wv::EventToken) override {
    return Browser::get().unexpected("remove_SourceChanged");
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_HistoryChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(wv::EventToken) override {
    return Browser::get().unexpected("remove_HistoryChanged");
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(wv::NavigationCompletedHandler* handler,
                                                    wv::EventToken* token) override {
    return completed_.add("NavigationCompleted", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(wv::EventToken token) override {
    return completed_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(wv::NavigationStartingHandler* handler,
                                                        wv::EventToken* token) override {
    return frame_starting_.add("FrameNavigationStarting", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(wv::EventToken token) override {
    return frame_starting_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_FrameNavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(wv::EventToken) override {
    return Browser::get().unexpected("remove_FrameNavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_ScriptDialogOpening");
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(wv::EventToken) override {
    return Browser::get().unexpected("remove_ScriptDialogOpening");
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_PermissionRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(wv::EventToken) override {
    return Browser::get().unexpected("remove_PermissionRequested");
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(wv::ProcessFailedHandler* handler,
                                              wv::EventToken* token) override {
    return failures_.add("ProcessFailed", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(wv::EventToken token) override {
    return failures_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, wv::AddScriptCompletedHandler* handler) override {
    if (closed_) return kInvalidState;
    // Ids run script-1, script-2 and so on. The text is recorded, not executed. A
    // navigations_before of 0 shows that the script was in place before the first Navigate(), as
    // it must be to reach that page.
    std::wstring id = L"script-" + std::to_wstring(++scripts_);
    Browser::get().record({{"event", "script added"},
                           {"text", text_of(script)},
                           {"navigations_before", navigations_}});
    if (handler) {
      // The completion comes after this call has returned, so the handler needs a reference of its
      // own until the task has used it.
      handler->AddRef();
      Browser::get().later([handler, id] {
        Browser::get().in_handler([&] { handler->Invoke(S_OK, id.c_str()); });
        handler->Release();
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    return Browser::get().unexpected("RemoveScriptToExecuteOnDocumentCreated");
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          wv::ExecuteScriptCompletedHandler* handler) override {
    if (closed_) return kInvalidState;
    std::string text = text_of(script);
    // There is no script engine: the text is recorded, searched for a bridge answer, and the
    // handler is later told "null", the JSON for a script without a result.
    Browser::get().record({{"event", "script run"}, {"text", text}});
    record_answer(text);
    if (handler) {
      handler->AddRef();
      Browser::get().later([handler] {
        Browser::get().in_handler([&] { handler->Invoke(S_OK, L"null"); });
        handler->Release();
      });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(int, IStream*, IUnknown*) override {
    return Browser::get().unexpected("CapturePreview");
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    if (closed_) return kInvalidState;
    Browser::get().record({{"event", "reload"}});
    // Copied now, so the reload goes to the page shown at the time of the call even if another
    // navigation runs before the task. It does not add to navigations_.
    std::wstring target = source_;
    AddRef();
    Browser::get().later([this, target] {
      browse(target, false, false);
      Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json_text) override {
    // There is no page to deliver to, so the record is the message's destination; the two posting
    // methods differ in the key they use, json or text.
    Browser::get().record({{"event", "posted to page"}, {"json", text_of(json_text)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    Browser::get().record({{"event", "posted to page"}, {"text", text_of(text)}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(wv::WebMessageReceivedHandler* handler,
                                                   wv::EventToken* token) override {
    return messages_.add("WebMessageReceived", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(wv::EventToken token) override {
    return messages_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) override {
    return Browser::get().unexpected("CallDevToolsProtocolMethod");
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override {
    *value = GetCurrentProcessId();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GoBack() override { return Browser::get().unexpected("GoBack"); }
  HRESULT STDMETHODCALLTYPE GoForward() override { return Browser::get().unexpected("GoForward"); }
  HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) override {
    return Browser::get().unexpected("GetDevToolsProtocolEventReceiver");
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return Browser::get().unexpected("Stop"); }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(wv::NewWindowRequestedHandler* handler,
                                                   wv::EventToken* token) override {
    return windows_.add("NewWindowRequested", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(wv::EventToken token) override {
    return windows_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_DocumentTitleChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(wv::EventToken) override {
    return Browser::get().unexpected("remove_DocumentTitleChanged");
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* value) override {
    *value = task_text(L"");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override {
    return Browser::get().unexpected("AddHostObjectToScript");
  }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override {
    return Browser::get().unexpected("RemoveHostObjectFromScript");
  }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override {
    return Browser::get().unexpected("OpenDevToolsWindow");
  }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown*,
                                                                 wv::EventToken*) override {
    return Browser::get().unexpected("add_ContainsFullScreenElementChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(wv::EventToken) override {
    return Browser::get().unexpected("remove_ContainsFullScreenElementChanged");
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(wv::WebResourceRequestedHandler* handler,
                                                     wv::EventToken* token) override {
    return resources_.add("WebResourceRequested", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(wv::EventToken token) override {
    return resources_.remove(token);
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) override {
    if (closed_) return kInvalidState;
    // Filters add up: a request needs to match just one of them.
    filters_.emplace_back(uri ? uri : L"", context);
    Browser::get().record({{"event", "filter"}, {"uri", text_of(uri)}, {"context", context}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, int context) override {
    Browser::get().record({{"event", "filter removed"}, {"uri", text_of(uri)}, {"context", context}});
    return S_OK;
  }

 protected:
  ~CoreView() override {
    close();
    settings_->Release();
  }
  bool answers(REFIID asked) const override { return IsEqualGUID(asked, wv::kIidCoreWebView); }

 private:
  // The page half of the bridge hears its answers as a "zaqpop:answer" event whose detail is
  // JSON text; the script carrying one is read the way the page would read it.
  static void record_answer(const std::string& script) {
    // Head and tail have to agree character for character with the script the program's bridge
    // writes. If either differs, no answer is recorded, and an await-answer step waits until it
    // times out.
    const std::string head = "new CustomEvent('zaqpop:answer', { detail: ";
    const std::string tail = " }));";
    size_t start = script.find(head);
    if (start == std::string::npos || script.size() < tail.size() ||
        script.compare(script.size() - tail.size(), tail.size(), tail) != 0) {
      return;
    }
    start += head.size();
    // What lies between them is a string literal holding JSON text, so it is parsed twice. The
    // literal "{\"id\":3,\"ok\":true}" first gives the text {"id":3,"ok":true}, and that then
    // gives id 3 and ok true.
    json literal = json::parse(script.substr(start, script.size() - tail.size() - start), nullptr,
                               false);
    json detail = literal.is_string() ? json::parse(literal.get<std::string>(), nullptr, false)
                                      : json();
    json line = {{"event", "answer"}, {"detail", detail}};
    // The id and ok are lifted to the top of the line, where await-answer and a wait step's match
    // look for them.
    if (detail.is_object()) {
      line["id"] = detail.value("id", json());
      line["ok"] = detail.value("ok", json());
    }
    Browser::get().record(line);
  }

  // Created with the view and released with it; the program may hold a reference that outlasts
  // both.
  SettingsObject* settings_;
  bool closed_ = false;
  std::wstring source_ = L"about:blank";
  int navigations_ = 0;
  int scripts_ = 0;
  std::vector<std::pair<std::wstring, int>> filters_;
  Event<wv::NavigationStartingHandler> starting_;
  Event<wv::NavigationStartingHandler> frame_starting_;
  Event<wv::NavigationCompletedHandler> completed_;
  Event<wv::WebResourceRequestedHandler> resources_;
  Event<wv::NewWindowRequestedHandler> windows_;
  Event<wv::WebMessageReceivedHandler> messages_;
  Event<wv::ProcessFailedHandler> failures_;
};

// Owns the view for as long as it lives. Closing it ends the view's work but destroys neither
// object, so references the program still holds stay valid and meet kInvalidState.
class ControllerObject final : public Object<wv::Controller2> {
 public:
  explicit ControllerObject(HWND parent) : parent_(parent), view_(new CoreView()) {
    // A later controller replaces this pointer, so script steps act on the newest page.
    Browser::get().view = view_;
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) override {
    *value = visible_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
    if (view_->closed()) return kInvalidState;
    visible_ = value;
    Browser::get().record({{"event", "visible"}, {"value", value != FALSE}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) override {
    *value = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    if (view_->closed()) return kInvalidState;
    bounds_ = value;
    Browser::get().record(
        {{"event", "bounds"}, {"rect", {value.left, value.top, value.right, value.bottom}}});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) override {
    *value = 1.0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override {
    return Browser::get().unexpected("put_ZoomFactor");
  }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_ZoomFactorChanged");
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(wv::EventToken) override {
    return Browser::get().unexpected("remove_ZoomFactorChanged");
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override {
    return Browser::get().unexpected("SetBoundsAndZoomFactor");
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(int) override {
    return Browser::get().unexpected("MoveFocus");
  }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_MoveFocusRequested");
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(wv::EventToken) override {
    return Browser::get().unexpected("remove_MoveFocusRequested");
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_GotFocus");
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(wv::EventToken) override {
    return Browser::get().unexpected("remove_GotFocus");
  }
  HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_LostFocus");
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(wv::EventToken) override {
    return Browser::get().unexpected("remove_LostFocus");
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_AcceleratorKeyPressed");
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(wv::EventToken) override {
    return Browser::get().unexpected("remove_AcceleratorKeyPressed");
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) override {
    *value = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) override {
    parent_ = value;
    // Keeps the browser's copy in step, so a close-window step reaches the window the view has
    // been moved to.
    Browser::get().parent = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    return view_->closed() ? kInvalidState : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Recorded before closing, so already_closed tells a first Close() from a repeated one, or
    // from one that follows the browser process's exit.
    Browser::get().record({{"event", "close"}, {"already_closed", view_->closed()}});
    view_->close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::CoreWebView** value) override {
    if (view_->closed()) return kInvalidState;
    view_->AddRef();
    *value = view_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(wv::Color* value) override {
    *value = background_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(wv::Color value) override {
    background_ = value;
    Browser::get().record(
        {{"event", "background"}, {"argb", {value.a, value.r, value.g, value.b}}});
    return S_OK;
  }

 protected:
  ~ControllerObject() override { view_->Release(); }
  bool answers(REFIID asked) const override {
    return IsEqualGUID(asked, wv::kIidController) || IsEqualGUID(asked, wv::kIidController2);
  }

 private:
  HWND parent_;
  CoreView* view_;
  // Hidden until the program shows it; a program that forgets to do so leaves no "visible" line in
  // the record.
  BOOL visible_ = FALSE;
  RECT bounds_{};
  // Opaque white until the program sets another colour.
  wv::Color background_{255, 255, 255, 255};
};

// What a runtime that made something else would hand over: an object that is no environment.
class Stranger final : public Object<IUnknown> {};

class EnvironmentObject final : public Object<wv::Environment> {
 public:
  explicit EnvironmentObject(std::wstring version) : version_(std::move(version)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, wv::ControllerCompletedHandler* handler) override {
    Browser& browser = Browser::get();
    // "fail" makes the handler hear E_FAIL; another value, or none, makes a controller. The
    // outcome is read once here and carried into the task, so the record and the result agree.
    std::string outcome = browser.setup().value("controller", "ok");
    browser.record({{"event", "controller asked"},
                    {"parent_is_window", IsWindow(parent) != FALSE},
                    {"outcome", outcome}});
    if (!handler) return E_POINTER;
    browser.parent = parent;
    handler->AddRef();
    browser.later([handler, parent, outcome] {
      Browser& browser = Browser::get();
      if (outcome == "fail") {
        browser.in_handler([&] { handler->Invoke(E_FAIL, nullptr); });
      } else {
        // The creation reference stays with the browser. The handler is lent the pointer for the
        // call and has to add a reference of its own to keep it.
        auto* controller = new ControllerObject(parent);
        browser.controller = controller;
        browser.in_handler([&] { handler->Invoke(S_OK, controller); });
        // The browser keeps its own reference for the life of the process.
      }
      handler->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status,
                                                      LPCWSTR reason, LPCWSTR headers,
                                                      wv::WebResourceResponse** response) override {
    // The new response's first reference goes to the program. A null reason or header text becomes
    // an empty string.
    if (!response) return E_POINTER;
    *response = new Response(content, status, text_of(reason), text_of(headers));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) override {
    *value = task_text(version_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown*, wv::EventToken*) override {
    return Browser::get().unexpected("add_NewBrowserVersionAvailable");
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(wv::EventToken) override {
    return Browser::get().unexpected("remove_NewBrowserVersionAvailable");
  }

 protected:
  bool answers(REFIID asked) const override { return IsEqualGUID(asked, wv::kIidEnvironment); }

 private:
  std::wstring version_;
};

// ---- The browser's loop and the test's script ------------------------------------------------

void Browser::start() {
  // The entry point calls this on each attempt, but the script is read and the window made just
  // the first time, so a retry goes on with the same steps and the same record.
  if (started_) return;
  started_ = true;
  if (const wchar_t* path = _wgetenv(L"ZAQPOP_STAND_IN_RECORD"); path && *path) {
    record_path_ = path;
    // Opened for appending, so several starts of the program can share one record. Wait steps look
    // at this process's own lines and not at those already in the file.
    record_file_ = _wfopen(path, L"ab");
  }
  if (const wchar_t* path = _wgetenv(L"ZAQPOP_STAND_IN_SCRIPT"); path && *path) {
    if (FILE* file = _wfopen(path, L"rb")) {
      std::string text;
      char chunk[4096];
      size_t read;
      while ((read = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, read);
      std::fclose(file);
      size_t at = 0;
      while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Lets the last line do without a newline. With "{}" as the whole file, the line ends at 2
        // and `at` becomes 3, which ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        json step = json::parse(line, nullptr, false);
        // A line that does not parse is recorded and skipped and the rest of the script still
        // runs, so a mistyped step shows up in the record instead of stopping the program.
        if (step.is_discarded()) {
          record({{"event", "script line unreadable"}, {"line", line}});
          continue;
        }
        // Setup lines are taken out of the sequence and are not run as steps; a second one
        // replaces the first.
        if (step.contains("setup")) {
          setup_ = step["setup"];
        } else {
          steps_.push_back(step);
        }
      }
    } else {
      record({{"event", "script unreadable"}});
    }
  }

  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = L"zaqpop.webview2-stand-in";
  RegisterClassExW(&type);
  // A message-only window: not shown and not found among the top-level windows. It belongs to the
  // thread that first entered the library, so tasks and steps run there, when that thread handles
  // its messages.
  window_ = CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            type.hInstance, nullptr);
  // Without steps no timer is started, and the record then has no "script done" line. Ticks come
  // about every 15 milliseconds.
  if (!steps_.empty()) SetTimer(window_, kTick, 15, nullptr);
}

// Static, as the system calls it without an object, so it reaches the browser through get().
LRESULT CALLBACK Browser::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kRunTasks) {
    get().run_tasks();
    return 0;
  }
  if (message == WM_TIMER && w == kTick) {
    get().run_steps();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

void Browser::run_tasks() {
  while (!tasks_.empty()) {
    // Taken off the queue before it runs, because a task may enter a handler with a message loop
    // of its own, and the nested run_tasks must not find the same task again. Tasks added
    // meanwhile are run by this same loop.
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
  }
}

// Steps run in order from the timer. A step's events call the program's handlers; should one of
// those run a loop of its own (a message box), the timer comes again inside it and the steps go
// on from the next one, so such a step can see and record it. A step that waits has done nothing
// when it answers false, and is tried again on the next tick.
void Browser::run_steps() {
  while (next_step_ < steps_.size()) {
    const size_t index = next_step_;
    const json step = steps_[index];
    if (waiting_since_ == 0) waiting_since_ = GetTickCount64();
    // Moved on before the step runs, which is what lets a nested tick begin with the following
    // step and not repeat this one.
    next_step_ = index + 1;
    if (!run_step(step)) {
      // The step did nothing yet, so it is put back for the next tick; waiting_since_ is left
      // alone, so its time adds up over the tries.
      next_step_ = index;
      // Seconds, 20 unless the step says otherwise: a timeout of 0.5 allows 500 milliseconds from
      // the first try.
      double limit = step.value("timeout", 20.0);
      if (GetTickCount64() - waiting_since_ > static_cast<ULONGLONG>(limit * 1000)) {
        record({{"event", "step timed out"}, {"step", step}});
        ExitProcess(99);
      }
      return;
    }
    waiting_since_ = 0;
  }
  // When a nested tick has finished the script, the outer loop also arrives here; the flag keeps
  // the end from being recorded twice.
  if (script_done_) return;
  script_done_ = true;
  KillTimer(window_, kTick);
  record({{"event", "script done"}});
}

bool Browser::matches(const json& line, const json& step) const {
  // The event names must be equal. Then "match" wants equal JSON values and "contains" wants a
  // piece of a string, and each key named has to pass. A step for "response" with match {"status":
  // 200} and contains {"uri": "index"} passes over a 404 for the same page.
  if (line.value("event", "") != step.value("event", "")) return false;
  if (auto match = step.find("match"); match != step.end()) {
    for (auto& [key, value] : match->items()) {
      if (!line.contains(key) || line[key] != value) return false;
    }
  }
  if (auto contains = step.find("contains"); contains != step.end()) {
    for (auto& [key, value] : contains->items()) {
      // A value that is not a string on either side fails the comparison, and so does a missing
      // key; neither throws.
      if (!line.contains(key) || !line[key].is_string() || !value.is_string() ||
          line[key].get<std::string>().find(value.get<std::string>()) == std::string::npos) {
        return false;
      }
    }
  }
  return true;
}

// A message box of the program's, seen as the player would see it, and its OK pressed.
bool Browser::dismiss_dialog() {
  struct Found {
    HWND dialog = nullptr;
  } found;
  // Looks at this thread's windows alone, which is where a message box opened by the program's
  // handler belongs. #32770 is the system's class for dialogs.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        wchar_t type[64] = {};
        GetClassNameW(window, type, 64);
        if (std::wstring(type) == L"#32770" && IsWindowVisible(window)) {
          reinterpret_cast<Found*>(data)->dialog = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  // False makes the step wait, so the script may ask for a dialog before the program has opened
  // it.
  if (!found.dialog) return false;
  wchar_t title[256] = {};
  GetWindowTextW(found.dialog, title, 256);
  // The message box's text is its static control 0xFFFF.
  wchar_t text[1024] = {};
  GetDlgItemTextW(found.dialog, 0xFFFF, text, 1024);
  record({{"event", "dialog"},
          {"title", utf8(title)},
          {"text", utf8(text)},
          {"during_handler", handler_depth_ > 0}});
  // Posted and not sent: this code may be running inside the dialog's own message loop, and the
  // press is then handled after the step has returned. The texts were read first, while the dialog
  // still existed.
  PostMessageW(found.dialog, WM_COMMAND, IDOK, 0);
  return true;
}

bool Browser::run_step(const json& step) {
  const std::string what = step.value("do", "");
  auto uri = [&] { return wide(step.value("uri", "")); };
  if (what == "wait") {
    // Counts from the beginning of the records, including lines written before this step was
    // reached. To wait for a second navigation, a step therefore needs a count of 2, not another
    // step with a count of 1.
    size_t want = step.value("count", 1);
    size_t seen = 0;
    for (const json& line : records_) seen += matches(line, step) ? 1 : 0;
    return seen >= want;
  }
  if (what == "dismiss-dialog") return dismiss_dialog();
  if (what == "close-window") {
    // As the player's click on the window's close box.
    record({{"event", "window closed by the player"}});
    // Posted, so the step is finished before the program starts to close down.
    PostMessageW(parent, WM_CLOSE, 0, 0);
    return true;
  }
  // Covers the time before the controller exists and the time after a close. If no open view turns
  // up, the step ends in a timeout, an unknown step included.
  if (!view || view->closed()) {
    // Everything below needs a page; it waits for one.
    return false;
  }
  if (what == "request") {
    view->request(uri(), step.value("context", 0));
  } else if (what == "navigate") {
    view->browse(uri(), step.value("user", false), step.value("frame", false));
  } else if (what == "new-window") {
    view->new_window(uri(), step.value("user", false));
  } else if (what == "message" || what == "call") {
    // The loaded page's address unless the step names another, which is how a test plays a message
    // from a foreign page.
    std::wstring source = step.contains("source") ? wide(step["source"].get<std::string>())
                                                  : view->source();
    json body;
    if (what == "message") {
      body = step.value("json", json());
    } else {
      // What the platform half of the bridge posts for one call of the page's.
      json call = {{"id", step.value("id", 0)},
                   {"cmd", step.value("cmd", "")},
                   {"args", step.value("args", json::object())}};
      // The call travels as JSON text inside the outer object, so the program has to parse twice.
      // For id 3 and cmd "x" the inner text is {"args":{},"cmd":"x","id":3}; the keys come out
      // sorted.
      body = {{"page", utf8(view->source())}, {"call", call.dump()}};
    }
    // Recorded before it is delivered, so whatever the program does in answer comes later in the
    // record.
    record({{"event", "page posted"}, {"source", utf8(source)}, {"json", body}});
    view->post(source, body.dump());
  } else if (what == "await-answer") {
    // An answer recorded before this step counts too, so it does not matter whether the program
    // answered at once or takes a while.
    for (const json& line : records_) {
      if (line.value("event", "") == "answer" && line.contains("id") &&
          line["id"] == step.value("id", json())) {
        return true;
      }
    }
    return false;
  } else if (what == "fail") {
    view->fail(step.value("kind", -1));
  } else {
    // Recorded and then treated as done, so the script goes on to its next step.
    record({{"event", "unknown step"}, {"step", step}});
  }
  return true;
}

}  // namespace

// The runtime's entry point, as Microsoft's loader library calls it: (a flag, the runtime's kind
// (0 installed, 1 a Fixed Version folder), the user-data folder, the options, the handler).
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
CreateWebViewEnvironmentWithOptionsInternal(bool flag, int runtime_kind, PCWSTR user_data_folder,
                                            wv::EnvironmentOptions* options,
                                            wv::EnvironmentCompletedHandler* handler) {
  Browser& browser = Browser::get();
  // Has to come first: it reads the setup that decides this attempt's outcome and makes the window
  // that later() posts to.
  browser.start();
  int attempt = browser.next_attempt();
  // The outcome of each attempt in turn, "ok" when the script names none: "ok", "fail" (the
  // handler hears a failure), "refuse" (this call fails) or "stranger" (the handler is handed an
  // object that is no environment).
  std::string outcome = "ok";
  const json& outcomes = browser.setup().value("environment", json::array());
  // With ["fail", "ok"] the first attempt fails, the second works, and a third, past the end of
  // the list, works as well.
  if (outcomes.is_array() && static_cast<size_t>(attempt) <= outcomes.size()) {
    outcome = outcomes[attempt - 1].get<std::string>();
  }

  // The version folder this copy lies in: ...\<version>\EBWebView\x64\ this file.
  wchar_t own[MAX_PATH * 2] = {};
  HMODULE self = nullptr;
  // Finds the library from the address of a function in it, so the name it was loaded under does
  // not matter. The reference count is left unchanged, so there is nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CreateWebViewEnvironmentWithOptionsInternal), &self);
  GetModuleFileNameW(self, own, MAX_PATH * 2);
  std::wstring path = own;
  for (int up = 0; up < 3; ++up) path = path.substr(0, path.find_last_of(L'\\'));
  std::wstring version = path.substr(path.find_last_of(L'\\') + 1) + L" (stand-in)";

  // Written before the outcome takes effect, so an attempt that is refused shows in the record
  // too.
  browser.record({{"event", "entered"},
                  {"attempt", attempt},
                  {"flag", flag},
                  {"kind", runtime_kind},
                  {"user_data_folder", text_of(user_data_folder)},
                  {"options", options != nullptr},
                  {"library", utf8(own)},
                  {"outcome", outcome}});
  if (outcome == "refuse") return E_FAIL;
  if (!handler) return E_POINTER;
  // Held until the task has called it; the program may release its own reference once this
  // function returns.
  handler->AddRef();
  browser.later([handler, outcome, version] {
    Browser& browser = Browser::get();
    if (outcome == "fail") {
      browser.in_handler([&] { handler->Invoke(E_FAIL, nullptr); });
    } else if (outcome == "stranger") {
      // The cast is deliberate: the object has the three IUnknown methods and no others, so the
      // program can do no more than ask it for an interface, which it refuses, and must not call
      // it as an environment before that.
      auto* stranger = new Stranger();
      browser.in_handler(
          [&] { handler->Invoke(S_OK, reinterpret_cast<wv::Environment*>(stranger)); });
      stranger->Release();
    } else {
      // Made at the first attempt that succeeds and handed out again at later ones, so repeated
      // attempts share one environment.
      if (!browser.environment) browser.environment = new EnvironmentObject(version);
      browser.in_handler([&] { handler->Invoke(S_OK, browser.environment); });
    }
    handler->Release();
  });
  return S_OK;
}
