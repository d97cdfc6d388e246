// The WebView2 COM interfaces this backend uses, declared by us.
//
// No SDK header is used: each interface below is written from Microsoft's public WebView2
// reference for Win32 (learn.microsoft.com/microsoft-edge/webview2/reference/win32/<name>, the
// page named beside each one) and the public facts of the ABI: the interface id, and the order of
// the methods, which is the order of the vtable. A method is found by its position, so every
// interface lists all of its methods up to the last one we call, also those we never call (their
// parameters are given loosely where we do not use them). Interfaces we only receive are
// declared as far as we call them; interfaces we implement (handlers, the environment options)
// are declared whole.
//
// COM rules used throughout: methods use the stdcall convention (the only one on x86-64), BOOL is
// a 32-bit integer, text is UTF-16; text answered through LPWSTR* is freed with CoTaskMemFree, and
// interface pointers answered carry a reference the caller releases.
#pragma once

#include <windows.h>
// After windows.h, which they need.
#include <objidl.h>
#include <unknwn.h>

#include <cstdint>

namespace zaqpop::webview2 {

// learn.microsoft.com/windows/win32/api/eventtoken/ns-eventtoken-eventregistrationtoken
struct EventToken {
  // An add_ method fills this in through a pointer and the matching remove_ takes it back by
  // value, so the struct has to stay eight bytes wide.
  std::int64_t value;
};

// .../reference/win32/webview2-idl#corewebview2_color: alpha first.
struct Color {
  // The order differs from Rgb in platform.h, which has no alpha: Rgb{16, 32, 48} made opaque is
  // Color{255, 16, 32, 48}. Filling the fields in r, g, b order would put red into alpha.
  BYTE a, r, g, b;
};

// .../reference/win32/webview2-idl#corewebview2_web_resource_context
inline constexpr int kWebResourceContextAll = 0;

// Takes the parts in the order of an id's text form, the last two groups split into bytes:
// 4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d becomes 0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12 and so
// on. Being constexpr, it lets the ids below be compile-time constants.
constexpr GUID make_guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint8_t d0,
                         std::uint8_t d1, std::uint8_t d2, std::uint8_t d3, std::uint8_t d4,
                         std::uint8_t d5, std::uint8_t d6, std::uint8_t d7) {
  // The first three parts are stored as native integers and must not be byte-swapped; the inner
  // braces fill the eight-byte array Data4.
  return GUID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}

// The handlers below name these types before their definitions. A pointer to an incomplete type is
// enough for a declaration, but a call through it needs the full interface further down.
struct Environment;
struct Controller;
struct CoreWebView;
struct Settings;
struct WebResourceRequestedArgs;
struct WebResourceRequest;
struct WebResourceResponse;
struct NavigationStartingArgs;
struct NewWindowRequestedArgs;
struct WebMessageReceivedArgs;
struct NavigationCompletedArgs;
struct ProcessFailedArgs;

// ---- Handlers we implement: IUnknown and one Invoke ----------------------------------------

// icorewebview2createcorewebview2environmentcompletedhandler
inline constexpr GUID kIidEnvironmentCompletedHandler =
    make_guid(0x4e8a3389, 0xc9d8, 0x4bd2, 0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d);
// Implemented through Callback, whose QueryInterface answers for IUnknown and the id passed to
// make(), so the id above has to go with this type. begin() in webview2_runtime.cpp puts one of
// these in front of the caller's handler.
struct EnvironmentCompletedHandler : IUnknown {
  // Check result first: begin() passes a null environment along with a failure. The pointer is
  // borrowed for the call, so keeping it takes a reference of one's own.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Environment* environment) = 0;
};

// icorewebview2createcorewebview2controllercompletedhandler
inline constexpr GUID kIidControllerCompletedHandler =
    make_guid(0x6c4819f3, 0xc9b7, 0x4260, 0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c);
struct ControllerCompletedHandler : IUnknown {
  // The controller is lent for the call. ComPtr's pointer constructor adopts without AddRef, so a
  // controller to be kept needs AddRef before it is wrapped, or the ComPtr would later release a
  // reference it does not own.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Controller* controller) = 0;
};

// icorewebview2webresourcerequestedeventhandler
inline constexpr GUID kIidWebResourceRequestedHandler =
    make_guid(0xab00b74c, 0x15f1, 0x4646, 0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71);
struct WebResourceRequestedHandler : IUnknown {
  // Runs for requests that match a filter set with AddWebResourceRequestedFilter. The answer
  // travels through args->put_Response, not through the return value.
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender,
                                           WebResourceRequestedArgs* args) = 0;
};

// icorewebview2navigationstartingeventhandler
inline constexpr GUID kIidNavigationStartingHandler =
    make_guid(0x9adbe429, 0xf36d, 0x432b, 0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3);
struct NavigationStartingHandler : IUnknown {
  // Serves both add_NavigationStarting and add_FrameNavigationStarting. The arguments declared
  // here do not tell the two apart, so treating them differently takes two handler objects.
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, NavigationStartingArgs* args) = 0;
};

// icorewebview2newwindowrequestedeventhandler
inline constexpr GUID kIidNewWindowRequestedHandler =
    make_guid(0xd4c185fe, 0xc81c, 0x4989, 0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51);
struct NewWindowRequestedHandler : IUnknown {
  // sender is the view whose page asked for the window, not the new one. Unless args is marked
  // handled, the runtime opens a window of its own.
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, NewWindowRequestedArgs* args) = 0;
};

// icorewebview2webmessagereceivedeventhandler
inline constexpr GUID kIidWebMessageReceivedHandler =
    make_guid(0x57213f19, 0x00e6, 0x49fa, 0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2);
struct WebMessageReceivedHandler : IUnknown {
  // What the page gives to window.chrome.webview.postMessage arrives here, including the object
  // posted by the script in self_test.cpp.
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, WebMessageReceivedArgs* args) = 0;
};

// icorewebview2navigationcompletedeventhandler
inline constexpr GUID kIidNavigationCompletedHandler =
    make_guid(0xd33a35bf, 0x1c49, 0x4f98, 0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c);
struct NavigationCompletedHandler : IUnknown {
  // Runs for failed navigations as well, so arrival here does not mean that the page loaded; ask
  // args->get_IsSuccess.
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, NavigationCompletedArgs* args) = 0;
};

// icorewebview2processfailedeventhandler
inline constexpr GUID kIidProcessFailedHandler =
    make_guid(0x79e0aea4, 0x990b, 0x42d9, 0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1);
struct ProcessFailedHandler : IUnknown {
  // The failure kinds differ in how much of the view is left, so read get_ProcessFailedKind before
  // deciding what to do.
  virtual HRESULT STDMETHODCALLTYPE Invoke(CoreWebView* sender, ProcessFailedArgs* args) = 0;
};

// icorewebview2executescriptcompletedhandler
inline constexpr GUID kIidExecuteScriptCompletedHandler =
    make_guid(0x49511172, 0xcc67, 0x4bca, 0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc);
struct ExecuteScriptCompletedHandler : IUnknown {
  // result_json is the script's value as JSON, so a string comes with its quotes: 'ok' arrives as
  // "ok". The text is lent for the call and must not be freed.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR result_json) = 0;
};

// icorewebview2addscripttoexecuteondocumentcreatedcompletedhandler
inline constexpr GUID kIidAddScriptCompletedHandler =
    make_guid(0xb99369f3, 0x9b11, 0x47b5, 0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17);
struct AddScriptCompletedHandler : IUnknown {
  // The id is what RemoveScriptToExecuteOnDocumentCreated takes; copy it if it is to be kept. A
  // first navigation that relies on the script should wait for this call, since registration is
  // asynchronous.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) = 0;
};

// ---- icorewebview2environmentoptions: we implement it and hand it to the runtime -------------
inline constexpr GUID kIidEnvironmentOptions =
    make_guid(0x2fde08a8, 0x1e9a, 0x4766, 0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5);
// Here the roles are reversed: the runtime calls these methods on our object, so each slot needs a
// working body. create_environment() holds a reference for a possible second attempt, so the
// object has to be reference counted and ready to be read twice.
struct EnvironmentOptions : IUnknown {
  // The runtime frees the text with CoTaskMemFree. An implementation therefore allocates a new
  // copy with CoTaskMemAlloc for each call; handing out a literal or a shared buffer would corrupt
  // the heap.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  // BOOL is four bytes wide, so the implementation must write a whole BOOL through the pointer;
  // writing a one-byte bool would leave the other three bytes unset.
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) = 0;
};

// ---- Interfaces the runtime gives us -----------------------------------------------------------

// icorewebview2environment
inline constexpr GUID kIidEnvironment =
    make_guid(0xb96d755e, 0x0319, 0x4e92, 0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc);
// begin() asks for this interface by kIidEnvironment before passing the object on, so the slots
// below match the object behind the pointer. Counting from 0, IUnknown takes slots 0 to 2 and the
// first method here is slot 3.
struct Environment : IUnknown {
  // The return value tells whether creation could start; the controller, or a later failure, comes
  // through the handler.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ControllerCompletedHandler* handler) = 0;
  // The status code and reason phrase are given apart, and headers is a single string with one
  // header per line. The response answered carries a reference, which ComPtr::put() can receive.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status,
                                                              LPCWSTR reason, LPCWSTR headers,
                                                              WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* value) = 0;
  // Typed as a plain IUnknown because it is not called here. The pointer has the same size as the
  // real handler's, so the slot and the call's layout hold.
  virtual HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(IUnknown* handler,
                                                                   EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventToken token) = 0;
};

// icorewebview2controller
inline constexpr GUID kIidController =
    make_guid(0x4d00c0d1, 0x9434, 0x4eb6, 0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f);
// get_CoreWebView2 is the reason for the long list: with IUnknown in slots 0 to 2 and 22 methods
// before it, it sits in slot 25. Dropping or moving one line above it would make that call run
// another method.
struct Controller : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* value) = 0;
  // A RECT holds edges, not a size, relative to the parent's client area and by default in
  // physical pixels. WindowSettings counts logical ones: at 150 % scaling, 800 by 600 becomes {0,
  // 0, 1200, 900}.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* value) = 0;
  // A factor, not a percentage: 1.0 is normal size and 1.5 is 150 %.
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) = 0;
  // The reason is an enumeration in the published interface, passed here as its underlying 32-bit
  // int.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(int reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_GotFocus(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_GotFocus(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_LostFocus(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_LostFocus(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND value) = 0;
  // To be called when the parent window moves. The bounds are relative to that window and stay the
  // same then, so put_Bounds would not tell the view about the move.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Shuts the view down even while references to its objects remain; those references must still
  // be released afterwards.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // The view answered carries a reference, so receive it with ComPtr::put() or release it by hand.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(CoreWebView** value) = 0;
};

// icorewebview2controller2: the background shown before the page paints.
inline constexpr GUID kIidController2 =
    make_guid(0xc979903e, 0xd4ca, 0x4228, 0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab);
// Its two methods follow Controller's in slots 26 and 27, so a method added to Controller would
// shift them. Get it through QueryInterface with the id above, not a cast: a runtime without it
// refuses, and ComPtr::as() then gives an empty pointer.
struct Controller2 : Controller {
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(Color* value) = 0;
  // Alpha matters here: a zeroed Color is transparent, while the opaque black that matches
  // WindowSettings' default background is {255, 0, 0, 0}.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color value) = 0;
};

// icorewebview2 (the methods up to the last one we call, WebResourceRequested's filter).
inline constexpr GUID kIidCoreWebView =
    make_guid(0x76eceacb, 0x0462, 0x4d94, 0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e);
// The slots run from 3 for get_Settings to 58 for RemoveWebResourceRequestedFilter. No name is
// overloaded, and none should be: Microsoft's compiler may place overloaded virtual functions out
// of declaration order. An interface that extends this one cannot simply derive from it unless the
// list is first completed to the published end.
struct CoreWebView : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(Settings** value) = 0;
  // The view's present address, which can already differ from that of the document that posted a
  // message. That is why BridgeReceiver wants the address from the page itself.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) = 0;
  // Returns once the navigation is under way; whether it worked is told by NavigationCompleted.
  // Handlers, filters and scripts the first document relies on have to be in place before this.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
  // The runtime takes its own reference to the handler, so the one that Callback::make() returned
  // is still the caller's to release. Keep the token if the handler is to be removed later.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(NavigationStartingHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventToken) = 0;
  // With IUnknown* any COM object would compile here. Before calling such a method, declare its
  // real handler interface, because the runtime will call Invoke in slot 3 of what it was given.
  virtual HRESULT STDMETHODCALLTYPE add_ContentLoading(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SourceChanged(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_HistoryChanged(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(NavigationCompletedHandler* handler,
                                                            EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventToken) = 0;
  // Covers navigations of frames inside the page, which add_NavigationStarting does not report. A
  // rule meant for both needs both registrations.
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(NavigationStartingHandler* handler,
                                                                EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ProcessFailedHandler* handler,
                                                      EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventToken) = 0;
  // Applies to documents created afterwards, child frames included. WebViewSetup wants its script
  // in top-level documents of the origin, so the script has to check where it runs.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, AddScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  // Runs in the top document the view holds at that moment, and the value comes later through the
  // handler. A navigation in between can put the script into a different document than intended.
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                  ExecuteScriptCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* stream, IUnknown*) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  // The page receives the parsed value: {"id":7} arrives as an object, whereas
  // PostWebMessageAsString would deliver the same characters as a string. The text has to be valid
  // JSON.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
  // Reports posts from the top-level document, in keeping with BridgeReceiver's main-frame rule,
  // and depends on Settings' IsWebMessageEnabled.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(WebMessageReceivedHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, IUnknown*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(NewWindowRequestedHandler* handler,
                                                           EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(IUnknown*, EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(IUnknown*,
                                                                         EventToken*) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) = 0;
  // Registering the handler is half of the work: without a matching filter from
  // AddWebResourceRequestedFilter it is not called.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(WebResourceRequestedHandler* handler,
                                                             EventToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventToken) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, int context) = 0;
  // Takes the same pattern and context that were given when the filter was added; there is no
  // token for filters.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                                     int context) = 0;
};

// icorewebview2settings
inline constexpr GUID kIidSettings =
    make_guid(0xe562e4f0, 0xd7fa, 0x43ac, 0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00);
// Reached through CoreWebView::get_Settings. Set the values before the first Navigate: a change to
// IsScriptEnabled, for one, takes hold at the next navigation, not in the document already shown.
struct Settings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* value) = 0;
  // Carries the page's side of the bridge: with FALSE, window.chrome.webview.postMessage no longer
  // reaches WebMessageReceived.
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* value) = 0;
  // Governs zooming by the user, with Ctrl and the wheel for example; Controller::put_ZoomFactor
  // works regardless.
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) = 0;
};

// icorewebview2settings2 (the user agent) and icorewebview2settings3 (accelerator keys).
inline constexpr GUID kIidSettings3 =
    make_guid(0xfdb5ab74, 0xaf33, 0x4854, 0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba);
// Folds two published steps into one: Settings fills slots 3 to 20, the user agent pair 21 and 22,
// the accelerator pair 23 and 24. The user agent methods must stay first, and the object must be
// asked for with the id above.
struct Settings3 : Settings {
  virtual HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* value) = 0;
  // FALSE turns off browser keys such as Ctrl+F, Ctrl+P and F5; editing keys such as Ctrl+C keep
  // working.
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;
};

// icorewebview2webresourcerequestedeventargs
struct WebResourceRequestedArgs : IUnknown {
  // The usual path is get_Request, then its get_Uri, then Environment::CreateWebResourceResponse
  // and put_Response. The request answered here carries a reference to release.
  virtual HRESULT STDMETHODCALLTYPE get_Request(WebResourceRequest** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(WebResourceResponse** value) = 0;
  // Set the response before Invoke returns, as no way to defer the answer is declared here. The
  // runtime keeps its own reference, so the caller still releases the one it got on creation.
  virtual HRESULT STDMETHODCALLTYPE put_Response(WebResourceResponse* value) = 0;
};

// icorewebview2webresourcerequest
struct WebResourceRequest : IUnknown {
  // The whole address in UTF-16, to be converted for SchemeHandler, which takes narrow text, and
  // then freed with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) = 0;
  // Holds slot 4, so that get_Method stays in slot 5.
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* value) = 0;
};

// icorewebview2webresourceresponse: only handed back to the runtime.
struct WebResourceResponse : IUnknown {};

// icorewebview2navigationstartingeventargs
struct NavigationStartingArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
  // A server redirect raises the event again with TRUE here, so a gate sees the new address as
  // well as the first one.
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestHeaders(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) = 0;
  // Takes effect if set before Invoke returns; left alone, the navigation goes ahead.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) = 0;
};

// icorewebview2newwindowrequestedeventargs
struct NewWindowRequestedArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* value) = 0;
  // In this interface the put_ methods come before their get_ counterparts, unlike the pairs
  // elsewhere. Sorting them to match would swap the slots.
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(CoreWebView* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(CoreWebView** value) = 0;
  // TRUE without a put_NewWindow means that no window opens, and window.open in the page returns
  // null.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) = 0;
};

// icorewebview2navigationcompletedeventargs
struct NavigationCompletedArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) = 0;
  // An enumeration read as an int; it explains a failure and is of use when get_IsSuccess gave
  // FALSE.
  virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(int* value) = 0;
};

// icorewebview2processfailedeventargs; the kind is a COREWEBVIEW2_PROCESS_FAILED_KIND
// (.../reference/win32/webview2-idl#corewebview2_process_failed_kind), of which we name the
// first three.
struct ProcessFailedArgs : IUnknown {
  // Values beyond the three named below can occur, so a switch over them needs a default.
  virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(int* value) = 0;
};
// The whole view is lost with this process, and its controller has to be created anew.
// Platform::exit_status() gives this case as its example of a lasting failure.
inline constexpr int kBrowserProcessExited = 0;
// The controller and view survive this one, so CoreWebView::Reload can bring the page back.
inline constexpr int kRenderProcessExited = 1;
// The process still exists and may recover; the event can come again while it hangs.
inline constexpr int kRenderProcessUnresponsive = 2;

// icorewebview2webmessagereceivedeventargs
struct WebMessageReceivedArgs : IUnknown {
  // The address of the document that posted, not necessarily the view's current one.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) = 0;
  // Works for any message: the self-test's object reads {"selfTest":"answered"}, and a posted
  // string comes with quotes and escapes.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) = 0;
  // Fails when the message is not a string, so the object posted by the self-test has to be read
  // as JSON instead.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) = 0;
};

// ---- Finding and starting the installed runtime ----------------------------------------------
//
// The evergreen runtime registers itself under this EdgeUpdate client key, documented on
// .../webview2/concepts/distribution ("Detect if a WebView2 Runtime is already installed"): the
// value "pv" holds its version, missing or "0.0.0.0" when none is installed; "location" (not
// documented) the folder that holds the version folders. Both live in the 32-bit view of the
// registry, per machine or per user.
inline constexpr wchar_t kRuntimeClientKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// The updater's state for the same runtime (not documented): its value "EBWebView" names the
// installed version's folder, ...\EdgeWebView\Application\<version>. This is the record
// public reimplementations of Microsoft's loader read.
inline constexpr wchar_t kRuntimeClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

}  // namespace zaqpop::webview2
