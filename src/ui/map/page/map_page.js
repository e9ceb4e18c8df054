// The map page: a Leaflet map with the route of the current group (red), the part already
// travelled (blue) and a marker at the position being played. The window writes the hidden
// values and calls trkPush and Createline; the page asks the window, through the channel object
// "external", for the route and the current frame number. The values are also read every two
// seconds.
'use strict';

var external = null;
var trk = {
  map: null,
  config: null,
  route: null,        // red polyline
  travelled: null,    // blue polyline
  marker: null,
  events: null,       // layer of event markers
  points: [],         // route points as drawn (shifted where the service needs it)
  frames: [],         // their frame numbers
  lastFrame: -1,
  creating: false,
  moveSerial: 0,
  appliedSerial: 0,
  errors: [],
  timing: { createline: -1, createlineFrame: -1 }
};

window.addEventListener('error', function (e) {
  trk.errors.push(String(e.message));
});

function trkValue(id) {
  var e = document.getElementById(id);
  return e ? e.value : '';
}

function trkNumber(id) {
  var v = parseFloat(trkValue(id));
  return isFinite(v) ? v : 0;
}

function trkToMap(lat, lng) {
  if (trk.config && trk.config.gcj02) {
    var s = Gcj02.fromWgs84(lat, lng);
    return L.latLng(s[0], s[1]);
  }
  return L.latLng(lat, lng);
}

function trkUsable(lat, lng) {
  return isFinite(lat) && isFinite(lng) && lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180;
}

// The window writes values here and has them acted on at once.
function trkSetValues(values) {
  for (var id in values) {
    var e = document.getElementById(id);
    if (e) e.value = String(values[id]);
  }
}

function trkPush(values) {
  trkSetValues(values);
  trkTick();
}

// One look at the values: unless paused or stopped, and with a position, draw the route when
// there is none yet and move the marker.
function trkTick() {
  if (!trk.map) return;
  var status = trkValue('map_status');
  if (status === 'pause' || status === 'stop') return;
  var x = trkNumber('map_x');
  var y = trkNumber('map_y');
  if (x === 0 || y === 0) return;
  if (!trk.route && !trk.creating) Createline('');
  trkMoveMarker(y, x);
}

function trkPlaceMarker(position) {
  if (trk.marker) {
    trk.marker.setLatLng(position);
  } else {
    trk.marker = L.marker(position, { interactive: false, keyboard: false }).addTo(trk.map);
  }
}

function trkForgetRoute() {
  if (trk.route) trk.map.removeLayer(trk.route);
  if (trk.travelled) trk.map.removeLayer(trk.travelled);
  trk.route = null;
  trk.travelled = null;
  trk.points = [];
  trk.frames = [];
  trk.lastFrame = -1;
}

// Draws the route line from the window's route: latitude, longitude and frame number per point,
// then (when the window sends one) the index of the point where the marker starts.
function Createline(unused) {
  if (!trk.map || !external) return;
  trkForgetRoute();
  if (trkNumber('flag_draw') !== 1) return;
  var started = performance.now();
  trk.creating = true;
  // The route crosses the channel as one text of numbers (JS2C_GetGPSData gives the same as an
  // array).
  external.JS2C_GetGPSDataText(function (text) {
    trk.creating = false;
    trkDrawRoute(text ? JSON.parse('[' + text + ']') : [], started);
  });
}

function trkDrawRoute(data, started) {
  if (!data || data.length < 2) return;
  trkForgetRoute();
  var count = Math.floor(data.length / 3);
  var markerIndex = data.length % 3 === 1 ? Math.floor(data[data.length - 1]) : 0;
  for (var i = 0; i < count; ++i) {
    var lat = Number(data[3 * i]);
    var lng = Number(data[3 * i + 1]);
    if (!trkUsable(lat, lng)) continue;
    trk.points.push(trkToMap(lat, lng));
    trk.frames.push(Number(data[3 * i + 2]));
  }
  if (trk.points.length === 0) return;
  trk.route = L.polyline(trk.points, {
    color: '#FF0000', opacity: 0.5, weight: 4, interactive: false
  }).addTo(trk.map);
  var start = trk.points[Math.max(0, Math.min(markerIndex, trk.points.length - 1))];
  trkPlaceMarker(start);
  trk.timing.createline = performance.now() - started;
  requestAnimationFrame(function () {
    trk.timing.createlineFrame = performance.now() - started;
  });
}

// The first route point past the frame (the last point when there is none).
function trkPointAfter(frame) {
  var lo = 0;
  var hi = trk.frames.length;
  while (lo < hi) {
    var mid = (lo + hi) >> 1;
    if (trk.frames[mid] > frame) hi = mid; else lo = mid + 1;
  }
  return Math.min(lo, trk.frames.length - 1);
}

function trkShowPosition(position) {
  trk.map.panTo(position, { animate: false });
  trkPlaceMarker(position);
}

function trkMoveMarker(lat, lng) {
  if (!trkUsable(lat, lng)) return;
  if (trkNumber('flag_draw') !== 1 || !external) {
    trkShowPosition(trkToMap(lat, lng));
    return;
  }
  var serial = ++trk.moveSerial;
  external.JS2C_GetrecMidindx(function (unusedIndex) {
    external.JS2C_GetJpgNum(function (text) {
      if (serial < trk.appliedSerial) return;  // a later move was shown already
      trk.appliedSerial = serial;
      // The values as they are now: the window may have written newer ones meanwhile.
      var status = trkValue('map_status');
      if (status === 'pause' || status === 'stop') return;
      var y = trkNumber('map_y');
      var x = trkNumber('map_x');
      if (x === 0 || y === 0 || !trkUsable(y, x)) return;
      var position = trkToMap(y, x);
      var frame = parseInt(text, 10);
      if (!isFinite(frame)) frame = 0;
      if (frame === trk.lastFrame && trk.marker && position.equals(trk.marker.getLatLng())) return;
      trk.lastFrame = frame;
      if (trk.points.length > 0) {
        var i = trkPointAfter(frame);
        var part = trk.points.slice(0, i + 1);
        if (trk.travelled) {
          trk.travelled.setLatLngs(part);
        } else {
          trk.travelled = L.polyline(part, {
            color: '#0000FF', opacity: 0.5, weight: 4, interactive: false
          }).addTo(trk.map);
        }
        if (frame === 0) position = trk.points[i];
      }
      trkShowPosition(position);
    });
  });
}

// A click near the route asks the window to play from the nearest route point.
function trkOnClick(e) {
  if (!external || trk.points.length === 0) return;
  var click = trk.map.latLngToContainerPoint(e.latlng);
  var best = -1;
  var bestDistance = 12;  // pixels
  for (var i = 0; i < trk.points.length; ++i) {
    var d = click.distanceTo(trk.map.latLngToContainerPoint(trk.points[i]));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  if (best >= 0) external.SeekToRoutePoint(best);
}

// Markers of events: [{lat, lng, text}]; an empty list removes them.
function trkSetEventMarkers(list) {
  if (!trk.map) return;
  if (trk.events) trk.map.removeLayer(trk.events);
  trk.events = L.layerGroup();
  for (var i = 0; i < list.length; ++i) {
    var m = list[i];
    if (!trkUsable(m.lat, m.lng)) continue;
    L.circleMarker(trkToMap(m.lat, m.lng), {
      radius: 6, color: '#B00000', weight: 2, fillColor: '#FFD000', fillOpacity: 0.9
    }).bindTooltip(String(m.text)).addTo(trk.events);
  }
  trk.events.addTo(trk.map);
}

// What the tests and the timing runs read back.
function trkState() {
  var routeLatLngs = trk.route ? trk.route.getLatLngs() : [];
  var travelledLatLngs = trk.travelled ? trk.travelled.getLatLngs() : [];
  var marker = trk.marker ? trk.marker.getLatLng() : null;
  function pair(p) { return p ? [p.lat, p.lng] : null; }
  return {
    ready: trk.map !== null,
    routeCount: routeLatLngs.length,
    routeFirst: pair(routeLatLngs[0]),
    routeLast: pair(routeLatLngs[routeLatLngs.length - 1]),
    routeColor: trk.route ? trk.route.options.color : '',
    travelledCount: travelledLatLngs.length,
    marker: pair(marker),
    center: pair(trk.map ? trk.map.getCenter() : null),
    status: trkValue('map_status'),
    events: trk.events ? trk.events.getLayers().length : 0,
    errors: trk.errors.slice(),
    timing: trk.timing
  };
}

// The time Leaflet alone needs to draw the current route as one polyline, in milliseconds.
function trkTimeLeafletAlone() {
  var started = performance.now();
  var line = L.polyline(trk.points, { color: '#00AA00', opacity: 0.5, weight: 4 }).addTo(trk.map);
  var took = performance.now() - started;
  trk.map.removeLayer(line);
  return took;
}

function trkStart(config) {
  trk.config = config;
  var start = L.latLng(trkNumber('start_lat'), trkNumber('start_lng'));
  if (config.gcj02) start = trkToMap(start.lat, start.lng);
  trk.map = L.map('map', { zoomControl: true, attributionControl: true })
                .setView(start, config.zoom);
  var options = { maxZoom: config.maxZoom, attribution: config.attribution };
  if (config.subdomains) options.subdomains = config.subdomains;
  L.tileLayer(config.tileUrl, options).addTo(trk.map);
  trk.map.on('click', trkOnClick);
  setInterval(function () {
    try {
      trkTick();
    } catch (e) {
      trk.errors.push(String(e));
    }
  }, 2000);
}

document.addEventListener('DOMContentLoaded', function () {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    external = channel.objects.external;
    external.PageConfig(function (config) {
      trkSetValues(config.values);
      trkStart(config);
      external.PageReady();
    });
  });
});
