/*
 * Holds the opener's page script in one static string and returns a view of it. The script listens
 * for primary-button clicks on window that carry no Meta or Alt key. It walks the event's composed
 * path to the nearest anchor, so links inside shadow roots are found too. For a new-window link
 * with an http, https, mailto or tel URL, it cancels the navigation and POSTs the absolute URL as
 * JSON to the page's own origin under /__ipc/ plus the encoded command name. A failed fetch is
 * swallowed.
 */
#include "link_click_script.hpp"

namespace tw {

std::string_view link_click_script() {
    // Bubble phase on window: the page's own click handlers run first, and one that prevented the
    // default keeps the click to itself.
    static constexpr std::string_view script = R"JS((function () {
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
        anchor = node;
        break;
      }
    }
    if (!anchor || typeof anchor.href !== 'string' || anchor.href === '') return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(anchor.href);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    var command = encodeURIComponent('plugin:opener|open_url');
    fetch(window.location.origin + '/__ipc/' + command, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ url: url.href })
    }).catch(function () {});
  });
})();
)JS";
    // The literal has static storage duration, so the returned view stays valid for the whole
    // program.
    return script;
}

} // namespace tw
