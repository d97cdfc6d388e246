// zaqpop-bare-window: the start-up benchmark's yardstick. The least a WebKitGTK program can do
// to show a page: one 1100 × 800 window, one web view with default settings, a page holding a
// full-window canvas filled with one colour. It reports through the same kind of hook as the
// probe build (a script message handler and a document-end script), so both pay the same for it:
//   "page: first-frame" once two frames have been drawn after the canvas was filled;
//   "page: settled" `argv[1]` milliseconds later (5000 when not given).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* kPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bare</title>
<style>html,body{margin:0;height:100%;background:#131824;overflow:hidden}canvas{display:block}</style>
</head><body><canvas id="c"></canvas>
<script>
const c = document.getElementById('c');
c.width = innerWidth;
c.height = innerHeight;
const g = c.getContext('2d');
g.fillStyle = '#2a137a';
g.fillRect(0, 0, c.width, c.height);
</script></body></html>)HTML";

std::string hook(int settle_ms) {
  return "(async () => {"
         "const say = (t) => window.webkit.messageHandlers.probe.postMessage(t);"
         "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
         "say('first-frame');"
         "await new Promise((r) => setTimeout(r, " +
         std::to_string(settle_ms) +
         "));"
         "say('settled');"
         "})();";
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("page: %s\n", text);
  std::fflush(stdout);
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  const int settle_ms = argc > 1 ? std::atoi(argv[1]) : 5000;
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(
      hook(settle_ms).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "probe");

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://bare.invalid/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
