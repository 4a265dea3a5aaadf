// The yardstick for the app benchmark: a bare GTK 3 + WebKitGTK window of
// the app's size doing the visible work the app's window does when idle, and
// nothing of the app's own (no bridge, no data, no canvas): 13 mission cards
// laid out as the app lays them out, each with a clock that changes once a
// second, a header clock and a LIVE badge that pulses as the app's does in
// the same rendering mode (smoothly when composited; in software in two
// steps on the once-a-second change). With --roundtrip it times a POST of
// the page to its own URI scheme answered with a trajectory-sized body, as
// the app's bridge calls are made: the least such a call can cost.
//
// With --plot on it also holds the plot's canvas as the app's shows it for a
// live mission: a path drawn once, then every second three small regions
// repainted in their own clips (an overlay figure, the time stamp, the
// marker's glow in two phases), the least a beating marker can cost.
//
// With --sandbox its web process runs in WebKit's bubblewrap sandbox, as the
// app's does wherever bubblewrap can run.
//
//   orbelin-bare-window [--rendering gpu|software] [--sandbox on] [--plot on] [--roundtrip N]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int kWidth = 1400;
constexpr int kHeight = 900;
constexpr int kSamples = 241;

std::string card(int n) {
  char text[512];
  std::snprintf(text, sizeof text,
                "<div class=\"mission-card\"><div class=\"card-header\"><span class=\"name\">Mission %d</span>"
                "<span class=\"status\">EN ROUTE</span></div><div class=\"card-destination\">Outer solar "
                "system</div><div class=\"card-metrics\"><span>%d.4B km from Sun</span><span>16.99 "
                "km/s</span><span class=\"clock\" data-days=\"%d\"></span></div></div>",
                n, n + 10, n * 100);
  return text;
}

// Every second on the second, as the app's page: the clocks move and, in
// software, the badge flips between its two phases.
constexpr std::string_view kClockScript = R"JS(
const pad = (n) => String(n).padStart(2, '0');
const hms = (s) => `${pad(Math.floor(s / 3600) % 24)}:${pad(Math.floor(s / 60) % 60)}:${pad(s % 60)}`;
const badge = document.getElementById('badge');
const stepped = document.documentElement.dataset.motion === 'stepped';
function frame() {
  const now = Date.now();
  const s = Math.floor(now / 1000);
  document.getElementById('clock').textContent = `${hms(s)} UTC`;
  for (const el of document.querySelectorAll('.clock')) el.textContent = `T+${el.dataset.days}d ${hms(s)}`;
  if (stepped) badge.classList.toggle('dim', s % 2 === 1);
  setTimeout(frame, 1000 - (now % 1000));
}
frame();
)JS";

// The plot: the path once; then, with each second's frame, the three regions
// a live mission's plot repaints, each cleared and drawn inside its own clip.
constexpr std::string_view kPlotScript = R"JS(
const canvas = document.getElementById('plot');
const ctx = canvas.getContext('2d');
const ratio = window.devicePixelRatio || 1;
const panel = document.getElementById('panel');
canvas.width = panel.clientWidth * ratio;
canvas.height = panel.clientHeight * ratio;
canvas.style.width = `${panel.clientWidth}px`;
canvas.style.height = `${panel.clientHeight}px`;
const w = canvas.width, h = canvas.height;
const path = new Path2D();
for (let i = 0; i <= 240; i++) {
  const a = (i / 240) * Math.PI * 1.6;
  const x = w / 2 + Math.cos(a) * w * 0.3, y = h / 2 + Math.sin(a) * h * 0.3;
  if (i === 0) path.moveTo(x, y); else path.lineTo(x, y);
}
const marker = { x: w / 2 + Math.cos(Math.PI * 0.8) * w * 0.3, y: h / 2 + Math.sin(Math.PI * 0.8) * h * 0.3 };
function background(box) {
  ctx.fillStyle = '#0a0e17';
  ctx.fillRect(box.x, box.y, box.w, box.h);
  ctx.strokeStyle = '#38bdf8';
  ctx.lineWidth = 2 * ratio;
  ctx.stroke(path);
}
background({ x: 0, y: 0, w, h });
const boxes = {
  overlay: { x: 16 * ratio, y: 40 * ratio, w: 220 * ratio, h: 16 * ratio },
  stamp: { x: w - 240 * ratio, y: h - 30 * ratio, w: 224 * ratio, h: 18 * ratio },
  marker: { x: marker.x - 20 * ratio, y: marker.y - 20 * ratio, w: 40 * ratio, h: 40 * ratio },
};
function repaint(box, draw) {
  ctx.save();
  ctx.beginPath();
  ctx.rect(box.x, box.y, box.w, box.h);
  ctx.clip();
  background(box);
  draw(box);
  ctx.restore();
}
function plotFrame() {
  const now = Date.now();
  const s = Math.floor(now / 1000);
  const text = (t, b, dy) => {
    ctx.font = `${11 * ratio}px monospace`;
    ctx.fillStyle = '#e2e8f0';
    ctx.fillText(t, b.x, b.y + dy);
  };
  repaint(boxes.overlay, (b) => text(`Earth ${(384400 - (s % 1000) * 0.9).toFixed(1)} km`, b, 12 * ratio));
  repaint(boxes.stamp, (b) => text(new Date(s * 1000).toISOString().replace('.000Z', ' UTC'), b, 13 * ratio));
  repaint(boxes.marker, () => {
    ctx.fillStyle = s % 2 === 0 ? '#4ade8066' : '#4ade8022';
    ctx.beginPath();
    ctx.arc(marker.x, marker.y, 16 * ratio, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = '#4ade80';
    ctx.beginPath();
    ctx.arc(marker.x, marker.y, 5 * ratio, 0, Math.PI * 2);
    ctx.fill();
  });
  setTimeout(plotFrame, 1000 - (now % 1000));
}
plotFrame();
)JS";

std::string page(bool stepped, bool plot) {
  std::string cards;
  for (int n = 1; n <= 13; ++n) cards += card(n);
  return std::string(R"(<!doctype html><html lang="en" data-motion=")") + (stepped ? "stepped" : "smooth") +
         R"("><head><meta charset="UTF-8"><title>Bare</title><style>
*{margin:0;padding:0;box-sizing:border-box}
html,body{height:100%;background:#0a0e17;color:#e2e8f0;font-family:sans-serif;overflow:hidden}
#app{display:flex;flex-direction:column;height:100vh}
header{display:flex;align-items:center;padding:.6rem 1.25rem;background:#111827;border-bottom:1px solid #1e2d3d;flex-shrink:0;font-family:monospace}
main{flex:1;display:grid;grid-template-columns:1fr 340px;grid-template-rows:1fr;overflow:hidden}
#panel{background:#0a0e17}
aside{display:flex;flex-direction:column;background:#111827;border-left:1px solid #1e2d3d;overflow:hidden}
#list{flex:1;overflow-y:auto;padding:.75rem;display:flex;flex-direction:column;gap:.5rem}
.mission-card{background:#1a2332;border:1px solid #1e2d3d;border-radius:6px;padding:.65rem .75rem}
.card-header{display:flex;justify-content:space-between;margin-bottom:.2rem}
.name{font-family:monospace;font-weight:600;font-size:.8rem}
.status{font-family:monospace;font-size:.6rem;font-weight:700;color:#38bdf8}
.card-destination{font-size:.7rem;color:#94a3b8}
.card-metrics{display:flex;gap:.75rem;font-family:monospace;font-size:.65rem;color:#64748b;margin-top:.3rem}
header{gap:1rem}
#badge{font-size:.65rem;font-weight:700;padding:.15rem .5rem;border-radius:3px;background:#4ade801f;color:#4ade80}
[data-motion=smooth] #badge{animation:pulse 2s ease-in-out infinite}
#badge.dim{opacity:.5}
@keyframes pulse{0%,100%{opacity:1}50%{opacity:.5}}
</style></head><body><div id="app"><header>BARE <span id="badge">LIVE</span><span id="clock"></span></header><main><section id="panel">)" +
         (plot ? std::string(R"(<canvas id="plot"></canvas>)") : std::string()) + R"(</section><aside><section id="list">)" +
         cards + "</section></aside></main></div><script>" + std::string(kClockScript) +
         (plot ? std::string(kPlotScript) : std::string()) + "</script></body></html>";
}

// An answer of the size and shape of a trajectory of kSamples samples.
std::string trajectory_answer() {
  std::string json = "[";
  for (int i = 0; i < kSamples; ++i) {
    char sample[640];
    std::snprintf(sample, sizeof sample,
                  "%s{\"mission_id\":\"artemis-2\",\"timestamp\":\"2026-04-02T%02d:%02d:00Z\",\"x\":%.9f,"
                  "\"y\":%.9f,\"z\":%.9f,\"vx\":%.12f,\"vy\":%.12f,\"vz\":%.12f,\"distance_earth_km\":%.9f,"
                  "\"distance_target_km\":null,\"speed_km_s\":%.12f,\"acceleration_km_s2\":%.15f}",
                  i == 0 ? "" : ",", (i / 60) % 24, i % 60, 123456.789012345 + i * 977.1, -23456.789012 - i * 31.7,
                  -10234.5678901 + i * 3.3, 1.123456789012 + i * 1e-3, -0.456789012345, 0.012345678901,
                  126000.98765432 + i * 960.0, 1.201234567891, -1.234567890123e-6 * (i + 1));
    json += sample;
  }
  return json + "]";
}

struct Bench {
  WebKitWebView* view = nullptr;
  int roundtrips = 0;
  std::string answer;
  std::string document;
};

// Times `n` calls from the page and prints the milliseconds, one line.
constexpr std::string_view kTiming = R"JS(
  const times = [];
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    const reply = await fetch('/call', { method: 'POST', headers: { 'X-Token': 'bench' }, body: '{}' });
    JSON.parse(await reply.text());
    times.push(performance.now() - t0);
  }
  return times.join(' ');
)JS";

void run_roundtrips(Bench& bench) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "n", g_variant_new_int32(bench.roundtrips));
  webkit_web_view_call_async_javascript_function(
      bench.view, kTiming.data(), static_cast<gssize>(kTiming.size()), g_variant_builder_end(&builder), nullptr,
      nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value == nullptr) {
          std::fprintf(stderr, "round trips failed: %s\n", error != nullptr ? error->message : "unknown");
          std::exit(1);
        }
        char* text = jsc_value_to_string(value);
        std::printf("roundtrip_ms %s\n", text);
        std::fflush(stdout);
        std::exit(0);
      },
      nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  std::string_view rendering;
  bool sandbox = false;
  bool plot = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--rendering") rendering = argv[i + 1];
    if (flag == "--roundtrip") bench.roundtrips = std::atoi(argv[i + 1]);
    if (flag == "--sandbox") sandbox = std::string_view(argv[i + 1]) == "on";
    if (flag == "--plot") plot = std::string_view(argv[i + 1]) == "on";
  }
  gtk_init(nullptr, nullptr);
  bench.answer = trajectory_answer();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  // The round trips' page and its calls: the page at "/", the answer elsewhere.
  bench.document = page(rendering == "software", plot);
  webkit_web_context_register_uri_scheme(
      context, "bare",
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* b = static_cast<Bench*>(data);
        const bool document = std::string_view(webkit_uri_scheme_request_get_path(request)) == "/";
        if (!document) {
          // The call's body is read, as a command's arguments are.
          GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
          if (body != nullptr) {
            char buffer[4096];
            while (g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr) > 0) {
            }
            g_object_unref(body);
          }
        }
        const std::string& text = document ? b->document : b->answer;
        GBytes* bytes = g_bytes_new_static(text.data(), text.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(text.size()),
                                         document ? "text/html" : "application/json");
        g_object_unref(stream);
        g_bytes_unref(bytes);
      },
      &bench, nullptr);
  bench.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(bench.view);
  if (rendering == "software")
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (bench.roundtrips > 0) {
    g_signal_connect(bench.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) run_roundtrips(*static_cast<Bench*>(data));
                     }),
                     &bench);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bench.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (bench.roundtrips > 0) {
    webkit_web_view_load_uri(bench.view, "bare://window/");
  } else {
    webkit_web_view_load_html(bench.view, bench.document.c_str(), nullptr);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
