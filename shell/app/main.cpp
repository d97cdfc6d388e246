// zaqpop, the desktop program: one window serving the compiled-in front end.
#include <iostream>

#include "app/product.h"
#include "platform/gtk/gtk_platform.h"

int main() {
  zaqpop::gtk::GtkPlatform platform;
  return zaqpop::run_app(platform, zaqpop::product_parts(), std::cerr);
}
