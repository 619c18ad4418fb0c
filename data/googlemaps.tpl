/*<VersionInfo>*/
// Map script of the published page. The map is drawn with Leaflet; a small
// google.maps stand-in below lets the generated statements run unchanged.

// ==== Tile sources: the only place that names tile servers ====
// id: key used by MAP_TYPE_LAYERS; the first entry is the default layer.
var TILE_SOURCES = [
    {id: 'osm', name: 'OpenStreetMap', url: 'https://tile.openstreetmap.org/{z}/{x}/{y}.png', maxZoom: 19,
     attribution: '&copy; <a href="https://www.openstreetmap.org/copyright" target="_blank">OpenStreetMap</a> contributors'},
    {id: 'std', name: '地理院地図 標準', url: 'https://cyberjapandata.gsi.go.jp/xyz/std/{z}/{x}/{y}.png', maxZoom: 18,
     attribution: '<a href="https://maps.gsi.go.jp/development/ichiran.html" target="_blank">地理院タイル</a>'},
    {id: 'pale', name: '地理院地図 淡色', url: 'https://cyberjapandata.gsi.go.jp/xyz/pale/{z}/{x}/{y}.png', maxZoom: 18,
     attribution: '<a href="https://maps.gsi.go.jp/development/ichiran.html" target="_blank">地理院タイル</a>'},
    {id: 'seamlessphoto', name: '地理院地図 写真', url: 'https://cyberjapandata.gsi.go.jp/xyz/seamlessphoto/{z}/{x}/{y}.jpg',
     maxZoom: 18, attribution: '<a href="https://maps.gsi.go.jp/development/ichiran.html" target="_blank">地理院タイル</a>'}
];
// Initial map type of the page settings -> tile source id.
var MAP_TYPE_LAYERS = {roadmap: 'osm', terrain: 'std', satellite: 'seamlessphoto', hybrid: 'seamlessphoto'};
// ==== end of tile sources ====

// In the desktop program the tiles come through its disk cache, so that an
// area seen once shows without a network; published pages ask the services.
function tileUrl(url) {
    return window.TB_TILE_PROXY ? window.TB_TILE_PROXY + url.replace(/^https:\/\//, '') : url;
}
// The offline map (MBTiles) the desktop program was given, as one more layer.
function addOfflineLayer(layers) {
    if (!window.TB_MBTILES) return null;
    var layer = L.tileLayer(window.TB_MBTILES, {maxZoom: 19, maxNativeZoom: window.TB_MBTILES_MAXZOOM || 18,
                                                attribution: 'オフライン地図'});
    layers['オフライン地図 (MBTiles)'] = layer;
    return layer;
}

// The parts of google.maps that the generated statements use.
var google = window.google || {};
google.load = google.load || function () {};
google.maps = {
    LatLng: function (lat, lng) { return L.latLng(lat, lng); },
    LatLngBounds: function (sw, ne) { return L.latLngBounds(sw, ne); },
    MapTypeId: {ROADMAP: 'roadmap', SATELLITE: 'satellite', HYBRID: 'hybrid', TERRAIN: 'terrain'},
    NavigationControlStyle: {DEFAULT: 'default', ZOOM_PAN: 'zoom_pan', SMALL: 'small', ANDROID: 'android'}
};

var map = null;
var waypoints = [];
var route = [];
var track = [];
var showMeterPanel = false;
var realTimePlay = false;
/*<ShowMeterPanel>*/
/*<RealTimePlay>*/

// A setting whose placeholder was left unreplaced arrives as undefined.
function setting(fallback, value) {
    return value === undefined ? fallback : value;
}

function MarkerInfo(lat, lng, height, date, time, icon, name, photo, link, description, largePhoto) {
    this.latlng = L.latLng(lat, lng);
    this.height = height;
    this.date = date;
    this.time = time;
    this.icon = icon;
    this.name = name;
    this.photo = photo;
    this.link = link;
    this.description = description;
    this.largePhoto = largePhoto;
}

// The track statements are kept as text and carried out by runTrackStatements:
// a browser reads a long text many times faster than it compiles the same
// length of script, and a 100,000-point track is several megabytes of lines.
var TRACK_STATEMENTS = String.raw`
/*<TrackList>*/
`;

var TRACK_POINT_LINE = /^\s*track\[(\d+)\]\.push\(new TrackPoint\(([^,]*), ([^,]*), ([^,]*), ([^,]*), ([^,]*), ([^,]*), "([^"]*)"\)\);\s*$/;
var TRACK_ARRAY_LINE = /^\s*track\[(\d+)\] = new Array\(\);\s*$/;
var DRAW_TRACK_LINE = /^\s*drawTrack\((\d+), '([^']*)', ([^,]*), ([^,)]*)\);\s*$/;

// Carries out the generated track statements line by line; a line of another
// form (a hand-made template's own) runs as script.
function runTrackStatements(text) {
    var lines = text.split('\n');
    for (var i = 0; i < lines.length; i++) {
        var line = lines[i];
        var m = TRACK_POINT_LINE.exec(line);
        if (m) {
            track[+m[1]].push(new TrackPoint(+m[2], +m[3], +m[4], +m[5], +m[6], +m[7], m[8]));
            continue;
        }
        if ((m = TRACK_ARRAY_LINE.exec(line))) {
            track[+m[1]] = [];
            continue;
        }
        if ((m = DRAW_TRACK_LINE.exec(line))) {
            drawTrack(+m[1], m[2], +m[3], +m[4]);
            continue;
        }
        if (/\S/.test(line) && line.trim() !== '/*<TrackList>*/') (new Function(line))();
    }
}

function TrackPoint(lat, lng, distance, height, heartRate, cadence, time) {
    this.latlng = L.latLng(lat, lng);
    this.distance = distance;  // km from the start of the track
    this.height = height;
    this.heartRate = heartRate;
    this.cadence = cadence;
    this.time = parseScriptTime(time);  // seconds, local wall clock as if UTC; NaN when unknown
}

var MONTHS = {Jan: 0, Feb: 1, Mar: 2, Apr: 3, May: 4, Jun: 5, Jul: 6, Aug: 7, Sep: 8, Oct: 9, Nov: 10, Dec: 11};

// "Sun Mar 1 2015 09:05:07" -> seconds. Read by hand: Date parsing of this
// form differs between browsers and would apply the viewer's time zone.
function parseScriptTime(text) {
    var m = /^\w{3} (\w{3}) (\d{1,2}) (\d{4}) (\d{1,2}):(\d{2}):(\d{2})$/.exec(String(text));
    if (!m || !(m[1] in MONTHS)) return NaN;
    return Date.UTC(+m[3], MONTHS[m[1]], +m[2], +m[4], +m[5], +m[6]) / 1000;
}

function pad2(n) {
    return (n < 10 ? '0' : '') + n;
}

function formatClock(seconds) {
    if (!isFinite(seconds)) return '--:--:--';
    var d = new Date(seconds * 1000);
    return pad2(d.getUTCHours()) + ':' + pad2(d.getUTCMinutes()) + ':' + pad2(d.getUTCSeconds());
}

// ---- map ----

var markers = [];
var trackLines = [];
var routeLines = [];
var hoverMarker = null;

function initialize() {
    if (map || !document.getElementById('map')) return;
    var controlStyle = setting('default', /*<NavigationControlStyle>*/);
    var mapType = setting('roadmap', /*<MapTypeId>*/);
    var options = {
        /*<Center>*/
        /*<Zoom>*/
        preferCanvas: true,
        zoomControl: false,
        doubleClickZoom: !setting(false, /*<DoubleClickZoom>*/),
        scrollWheelZoom: setting(true, /*<ScrollWheel>*/)
    };
    map = createMap(options, mapType, controlStyle, setting(true, /*<ScaleControl>*/));
    /*<FitBounds>*/
/*<WaypointList>*/
/*<RouteList>*/
    runTrackStatements(TRACK_STATEMENTS);
    /*<DrawWaypoints>*/
    /*<InitTimeLine>*/
    initProfiles();
    initGallery();
    finishMap(setting(false, /*<OverviewMapControl>*/));
}

function createMap(options, mapType, controlStyle, showScale) {
    var m = L.map('map', options);
    // Keep a short tour from zooming in to street level.
    m.fitBounds = function (bounds, opts) {
        return L.Map.prototype.fitBounds.call(this, bounds, L.extend({maxZoom: 16, padding: [24, 24]}, opts));
    };
    var layers = {};
    var wanted = MAP_TYPE_LAYERS[mapType] || TILE_SOURCES[0].id;
    var initial = null;
    TILE_SOURCES.forEach(function (source) {
        var layer = L.tileLayer(tileUrl(source.url), {maxZoom: source.maxZoom, attribution: source.attribution});
        layers[source.name] = layer;
        if (source.id === wanted) initial = layer;
    });
    addOfflineLayer(layers);
    (initial || layers[TILE_SOURCES[0].name]).addTo(m);
    layerControl = L.control.layers(layers, null, {position: 'topright'}).addTo(m);
    var zoomPosition = controlStyle === 'android' ? 'bottomleft' : 'topleft';
    L.control.zoom({position: zoomPosition, zoomInTitle: '拡大', zoomOutTitle: '縮小'}).addTo(m);
    m.getContainer().classList.add('controls-' + controlStyle);
    if (showScale) L.control.scale({imperial: false}).addTo(m);
    addFullscreenControl(m, zoomPosition);
    return m;
}

// A button that fills the screen with the map (and back).
function addFullscreenControl(m, position) {
    var Fullscreen = L.Control.extend({
        options: {position: position},
        onAdd: function () {
            var bar = L.DomUtil.create('div', 'leaflet-bar tb-fullscreen');
            var a = L.DomUtil.create('a', '', bar);
            a.href = '#';
            a.setAttribute('role', 'button');
            a.title = '全画面表示';
            a.setAttribute('aria-label', '全画面表示');
            // Four corners: drawn, as fonts may lack a full-screen sign.
            a.innerHTML = '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" style="vertical-align: middle">' +
                '<path d="M1 6V1h5M10 1h5v5M15 10v5h-5M6 15H1v-5" fill="none" stroke="#333" stroke-width="2"/></svg>';
            L.DomEvent.disableClickPropagation(bar);
            L.DomEvent.on(a, 'click', function (e) {
                L.DomEvent.preventDefault(e);
                toggleFullscreen(m);
            });
            return bar;
        }
    });
    new Fullscreen().addTo(m);
    document.addEventListener('fullscreenchange', function () {
        m.getContainer().classList.toggle('tb-fullscreen-on', document.fullscreenElement === m.getContainer());
        m.invalidateSize();
    });
}

function toggleFullscreen(m) {
    var box = m.getContainer();
    if (document.fullscreenElement) {
        document.exitFullscreen();
    } else if (box.requestFullscreen && document.fullscreenEnabled) {
        box.requestFullscreen().catch(function () { box.classList.toggle('tb-fullscreen-on'); m.invalidateSize(); });
    } else {
        // Without the Fullscreen API (an iPhone): the map covers the window.
        box.classList.toggle('tb-fullscreen-on');
        m.invalidateSize();
    }
}

var layerControl = null;

function dataBounds() {
    var bounds = L.latLngBounds([]);
    waypoints.forEach(function (w) { bounds.extend(w.latlng); });
    routeLines.forEach(function (line) { bounds.extend(line.getBounds()); });
    trackLines.forEach(function (line) { if (line) bounds.extend(line.getBounds()); });
    return bounds;
}

function finishMap(showOverview) {
    // A hand-made template may fill neither the centre nor the bounds.
    if (!map._loaded) {
        var bounds = dataBounds();
        if (bounds.isValid()) map.fitBounds(bounds);
        else map.setView([36.0, 138.0], 5);
    }
    if (showOverview) addOverviewMap();
    window.addEventListener('resize', function () { map.invalidateSize(); });
    // The printed map has another size: lay it out again around the tour.
    window.addEventListener('beforeprint', function () {
        map.invalidateSize();
        var bounds = dataBounds();
        if (bounds.isValid()) map.fitBounds(bounds, {animate: false});
    });
}

// A small second map in the corner that shows where the main view lies.
function addOverviewMap() {
    var Overview = L.Control.extend({
        options: {position: 'bottomright'},
        onAdd: function () {
            var box = L.DomUtil.create('div', 'overviewmap');
            L.DomEvent.disableClickPropagation(box);
            L.DomEvent.disableScrollPropagation(box);
            return box;
        }
    });
    var control = new Overview().addTo(map);
    var layer = L.tileLayer(tileUrl(TILE_SOURCES[0].url), {maxZoom: TILE_SOURCES[0].maxZoom});
    var small = L.map(control.getContainer(), {
        attributionControl: false, zoomControl: false, dragging: false, scrollWheelZoom: false,
        doubleClickZoom: false, boxZoom: false, keyboard: false, touchZoom: false, layers: [layer]
    });
    var frame = L.rectangle(map.getBounds(), {color: '#d22', weight: 1, fillOpacity: 0.1, interactive: false});
    frame.addTo(small);
    function follow() {
        small.setView(map.getCenter(), Math.max(0, map.getZoom() - 5), {animate: false});
        frame.setBounds(map.getBounds());
    }
    small.on('click', function (e) { map.panTo(e.latlng); });
    map.on('moveend zoomend', follow);
    follow();
}

// ---- waypoints ----

// The 14 marker icons of the waypoint settings: seven pins, then seven dots.
var ICON_COLORS = ['#e53935', '#fb8c00', '#fdd835', '#43a047', '#1e88e5', '#ec407a', '#4dd0e1'];

function markerIcon(number) {
    var n = number >= 0 && number < 14 ? number : 0;
    var color = ICON_COLORS[n % 7];
    if (n >= 7) {
        return L.divIcon({
            className: 'tb-marker', iconSize: [16, 16], iconAnchor: [8, 8], popupAnchor: [0, -8],
            html: '<svg width="16" height="16" viewBox="0 0 16 16"><circle cx="8" cy="8" r="6" fill="' + color +
                  '" stroke="#333" stroke-width="1.5"/></svg>'
        });
    }
    return L.divIcon({
        className: 'tb-marker', iconSize: [24, 36], iconAnchor: [12, 35], popupAnchor: [0, -32],
        html: '<svg width="24" height="36" viewBox="0 0 24 36"><path d="M12 35C12 35 1 19 1 12a11 11 0 0 1 22 0c0 7-11 23-11 23z" fill="' +
              color + '" stroke="#333" stroke-width="1.2"/><circle cx="12" cy="12" r="4" fill="#fff"/></svg>'
    });
}

// Entities of the generated text decoded, for values used as attributes.
function plainText(html) {
    return new DOMParser().parseFromString('<body>' + html, 'text/html').body.textContent;
}

// Only addresses that cannot run script reach an href.
function safeUrl(text) {
    var url = plainText(text).trim();
    if (!url) return '';
    try {
        var protocol = new URL(url, document.baseURI).protocol;
        return /^(https?|ftp|mailto|file):$/.test(protocol) ? url : '';
    } catch (e) {
        return '';
    }
}

function popupContent(w, flags) {
    var box = document.createElement('div');
    box.className = 'popupwindow';
    var title = document.createElement('div');
    title.className = 'popup_name';
    title.innerHTML = w.name;  // HTML-safe text from the generator
    box.appendChild(title);
    var when = [];
    if (flags.date && w.date) when.push(w.date);
    if (flags.time && w.time) when.push(w.time);
    var facts = [];
    if (when.length) facts.push(when.join(' '));
    if (flags.location) facts.push(w.latlng.lat.toFixed(6) + ', ' + w.latlng.lng.toFixed(6));
    if (flags.height) facts.push('高度 ' + w.height + 'm');
    if (facts.length) {
        var info = document.createElement('div');
        info.className = 'popup_info';
        facts.forEach(function (fact) { L.DomUtil.create('div', '', info).textContent = fact; });
        box.appendChild(info);
    }
    var photo = safeUrl(w.photo);
    if (photo) {
        var img = document.createElement('img');
        img.className = 'popup_photo';
        img.alt = plainText(w.name);
        img.src = photo;
        var shown = galleryIndexOf(photo);
        if (shown >= 0) {
            img.style.cursor = 'zoom-in';
            img.addEventListener('click', function (e) { e.preventDefault(); openViewer(shown); });
        }
        var large = safeUrl(w.largePhoto);
        if (large) {
            var a = document.createElement('a');
            a.href = large;
            a.target = '_blank';
            a.rel = 'noopener';
            a.appendChild(img);
            box.appendChild(a);
        } else {
            box.appendChild(img);
        }
    }
    var link = safeUrl(w.link);
    if (link) {
        var anchor = document.createElement('a');
        anchor.className = 'popup_link';
        anchor.href = link;
        anchor.target = '_blank';
        anchor.rel = 'noopener';
        anchor.textContent = 'リンク';
        box.appendChild(anchor);
    }
    if (w.description) {
        var text = document.createElement('div');
        text.className = 'popup_description';
        text.innerHTML = w.description;  // HTML-safe text with <br /> line breaks
        box.appendChild(text);
    }
    return box;
}

function drawWaypoints(showDate, showTime, showLocation, showHeight) {
    var flags = {date: showDate, time: showTime, location: showLocation, height: showHeight};
    markers.forEach(function (m) { m.remove(); });
    markers = waypoints.map(function (w) {
        var icon = markerIcon(w.icon);
        // A waypoint with a photo carries a badge; its popup's photo opens the viewer.
        if (safeUrl(w.photo)) icon.options.className += ' tb-photo';
        var marker = L.marker(w.latlng, {icon: icon, title: plainText(w.name)});
        marker.bindPopup(function () { return popupContent(w, flags); }, {maxWidth: 2000, minWidth: 0, autoPanPaddingTopLeft: [16, 64], autoPanPaddingBottomRight: [16, 16]});
        return marker.addTo(map);
    });
    map.on('popupopen', function (e) {
        // The photo changes the popup's size once it has loaded.
        var img = e.popup.getElement().querySelector('img.popup_photo');
        if (img && !img.complete) img.addEventListener('load', function () { e.popup.update(); });
    });
}

function popupMarker(i) {
    var marker = markers[i];
    if (!marker) return;
    marker.openPopup();
}

// ---- routes and tracks ----

function drawRoute(color, width, opacity) {
    if (route.length === 0) return;
    var line = L.polyline(route.slice(), {color: color, weight: width, opacity: opacity, dashArray: '8 6'});
    routeLines.push(line.addTo(map));
}

function drawTrack(j, color, width, opacity) {
    var points = track[j] || [];
    trackLines[j] = null;
    if (points.length === 0) return;
    var line = L.polyline(points.map(function (p) { return p.latlng; }),
                          {color: color, weight: width, opacity: opacity, interactive: false});
    trackLines[j] = line.addTo(map);
    endMarker(points[0].latlng, 'start', 'START');
    endMarker(points[points.length - 1].latlng, 'goal', 'GOAL');
    addKilometreMarks(points);
}

// Marks at every whole kilometre, an overlay the visitor switches on.
var kmLayer = null;

function addKilometreMarks(points) {
    var next = 1;
    for (var k = 0; k < points.length; k++) {
        if (!(points[k].distance >= next)) continue;
        if (!kmLayer) {
            kmLayer = L.layerGroup();
            if (layerControl) layerControl.addOverlay(kmLayer, 'キロ標');
        }
        var icon = L.divIcon({className: 'tb-km', html: '<span>' + next + '</span>', iconSize: null});
        kmLayer.addLayer(L.marker(points[k].latlng, {icon: icon, interactive: false, keyboard: false,
                                                     title: next + ' km', alt: next + ' km'}));
        next = Math.floor(points[k].distance) + 1;
    }
}

var endMarkers = [];

function endMarker(latlng, kind, text) {
    var icon = L.divIcon({className: 'tb-end ' + kind, html: '<span>' + text + '</span>', iconSize: null,
                          iconAnchor: kind === 'start' ? [0, 18] : [0, 0]});
    endMarkers.push(L.marker(latlng, {icon: icon, interactive: false, keyboard: false, title: text, alt: text,
                                      zIndexOffset: -1000}).addTo(map));
}

// km/h at point i, over about 30 s of track around it (0 when times are unknown).
function pointSpeed(points, i) {
    var a = i, b = i;
    while (a > 0 && points[i].time - points[a].time < 15) a--;
    while (b < points.length - 1 && points[b].time - points[i].time < 15) b++;
    var dt = points[b].time - points[a].time;
    if (!(dt > 0)) return 0;
    return (points[b].distance - points[a].distance) / dt * 3600;
}

// ---- track player ----

var player = {track: -1, index: 0, timer: null, last: 0, clock: 0, carry: 0, pointer: null, meter: null};

function firstPlayable(from, step) {
    for (var j = from; j >= 0 && j < track.length; j += step) {
        if (track[j] && track[j].length > 0) return j;
    }
    return -1;
}

function playSpeed() {
    var select = document.getElementById('playSpeed');
    var value = select ? parseFloat(select.value) : NaN;
    return value > 0 ? value : (realTimePlay ? 100 : 5);
}

function showPlayer(pan) {
    var points = track[player.track];
    if (!points || points.length === 0) return;
    var p = points[player.index];
    if (!player.pointer) {
        var icon = L.icon({iconUrl: setting('center_pointer.png', /*<PointerIconImage>*/), iconSize: [32, 32], iconAnchor: [16, 16]});
        player.pointer = L.marker(p.latlng, {icon: icon, interactive: false, keyboard: false, zIndexOffset: 1000});
        player.pointer.addTo(map);
    } else {
        player.pointer.setLatLng(p.latlng);
    }
    if (pan && !map.getBounds().pad(-0.1).contains(p.latlng)) map.panTo(p.latlng);
    if (showMeterPanel) updateMeter(points, player.index);
}

function updateMeter(points, i) {
    if (!player.meter) {
        var Meter = L.Control.extend({
            options: {position: 'topright'},
            onAdd: function () { return L.DomUtil.create('div', 'meterpanel'); }
        });
        player.meter = new Meter().addTo(map);
    }
    var p = points[i];
    var rows = [['時刻', formatClock(p.time)], ['距離', p.distance.toFixed(2) + ' km'],
                ['高度', Math.round(p.height) + ' m'], ['速度', pointSpeed(points, i).toFixed(1) + ' km/h']];
    var box = player.meter.getContainer();
    box.textContent = '';
    rows.forEach(function (row) {
        var line = L.DomUtil.create('div', 'meterrow', box);
        L.DomUtil.create('span', 'metername', line).textContent = row[0];
        L.DomUtil.create('span', 'metervalue', line).textContent = row[1];
    });
}

function moveTo(j, index) {
    player.track = j;
    player.index = index;
    player.clock = track[j][index].time;
    player.carry = 0;
    showPlayer(true);
}

function tick() {
    var now = performance.now();
    var dt = (now - player.last) / 1000;
    player.last = now;
    var points = track[player.track];
    var i = player.index;
    var timed = realTimePlay && isFinite(points[i].time);
    if (timed) {
        player.clock += dt * playSpeed();
        while (i < points.length - 1 && !(points[i + 1].time > player.clock)) i++;
    } else {
        player.carry += dt * playSpeed();
        var steps = Math.floor(player.carry);
        player.carry -= steps;
        i = Math.min(points.length - 1, i + steps);
    }
    player.index = i;
    if (i >= points.length - 1) {
        var next = firstPlayable(player.track + 1, 1);
        if (next < 0) {
            showPlayer(true);
            stopRoute();
            return;
        }
        moveTo(next, 0);
        return;
    }
    showPlayer(true);
}

function playRoute() {
    if (player.timer) return;
    if (player.track < 0 || !track[player.track] || track[player.track].length === 0) {
        var first = firstPlayable(0, 1);
        if (first < 0) return;
        moveTo(first, 0);
    } else if (player.index >= track[player.track].length - 1) {
        // Finished: play again from the start.
        moveTo(firstPlayable(0, 1), 0);
    }
    player.clock = track[player.track][player.index].time;
    player.last = performance.now();
    player.timer = setInterval(tick, 50);
}

function stopRoute() {
    if (player.timer) clearInterval(player.timer);
    player.timer = null;
}

function rewindRoute() {
    stopRoute();
    var first = firstPlayable(0, 1);
    if (first >= 0) moveTo(first, 0);
}

function prevTrack() {
    var j = firstPlayable(player.track - 1, -1);
    if (j >= 0) moveTo(j, 0);
}

function nextTrack() {
    var j = firstPlayable(player.track + 1, 1);
    if (j >= 0) moveTo(j, 0);
}

// ---- time-line charts ----

var charts = [];

var CHART_SERIES = {
    height: {label: '高度', unit: 'm', color: '#2e7d32', value: function (p) { return p.height; }},
    speed: {label: '速度', unit: 'km/h', color: '#1565c0', value: null},
    distance: {label: '距離', unit: 'km', color: '#6a1b9a', value: function (p) { return p.distance; }},
    heartrate: {label: '心拍数', unit: 'bpm', color: '#c62828', value: function (p) { return p.heartRate; }},
    cadence: {label: 'ケイデンス', unit: 'rpm', color: '#ef6c00', value: function (p) { return p.cadence; }}
};

var CHART_TYPES = {
    height: ['height'], speed: ['speed'], distance: ['distance'], height_speed: ['height', 'speed'],
    heartrate: ['heartrate'], cadence: ['cadence'], cad_hr: ['cadence', 'heartrate'],
    height_hr: ['height', 'heartrate'], height_cad: ['height', 'cadence'], speed_hr: ['speed', 'heartrate'],
    speed_cad: ['speed', 'cadence']
};

function initTimeLine() {
    for (var i = 0; i < track.length; i++) {
        var select = document.getElementById('chartType' + i);
        if (document.getElementById('timeLine' + i)) drawTimeLine(i, select ? select.value : 'distance');
    }
    window.addEventListener('resize', function () {
        charts.forEach(function (chart, i) {
            var box = document.getElementById('timeLine' + i);
            if (chart && box) chart.setSize(chartSize(box));
        });
    });
}

function chartSize(box) {
    return {width: Math.max(100, box.clientWidth), height: Math.max(60, box.clientHeight - 32)};
}

function drawTimeLine(i, chartType) {
    var box = document.getElementById('timeLine' + i);
    var points = track[i];
    if (!box || !points || points.length === 0 || typeof uPlot === 'undefined') return;
    var kinds = CHART_TYPES[chartType] || CHART_TYPES.distance;
    var timed = points.every(function (p) { return isFinite(p.time); });
    var xs = points.map(function (p, k) { return timed ? p.time : k; });
    var data = [xs];
    var series = [{label: timed ? '時刻' : '点', value: function (u, v) { return v == null ? '-' : timed ? formatClock(v) : v; }}];
    var axes = [timed ? {values: function (u, splits) {
        return splits.map(function (v) { return formatClock(v).slice(0, 5); });
    }} : {}];
    kinds.forEach(function (kind, k) {
        var s = CHART_SERIES[kind];
        data.push(points.map(function (p, n) { return s.value ? s.value(p) : pointSpeed(points, n); }));
        series.push({label: s.label + ' (' + s.unit + ')', stroke: s.color, width: 1.5, scale: kind,
                     fill: k === 0 ? s.color + '22' : undefined});
        axes.push({scale: kind, side: k === 0 ? 3 : 1, stroke: s.color, grid: {show: k === 0}, size: 56});
    });
    var options = L.extend(chartSize(box), {
        series: series, axes: axes,
        scales: {x: {time: timed}},
        tzDate: function (ts) { return uPlot.tzDate(new Date(ts * 1000), 'Etc/UTC'); },
        cursor: {drag: {x: true, y: false}},
        hooks: {
            setCursor: [function (u) { showHover(i, u.cursor.idx); }],
            ready: [function (u) {
                u.over.addEventListener('mouseleave', function () { showHover(i, null); });
                // A click moves the player to that moment.
                u.over.addEventListener('click', function () { if (u.cursor.idx != null) moveTo(i, u.cursor.idx); });
            }]
        }
    });
    if (charts[i]) charts[i].destroy();
    box.textContent = '';
    charts[i] = new uPlot(options, data, box);
}

// The chart cursor's point, marked on the map.
function showHover(i, idx) {
    if (idx == null || !track[i] || !track[i][idx]) {
        if (hoverMarker) hoverMarker.remove();
        return;
    }
    var p = track[i][idx];
    if (!hoverMarker) hoverMarker = L.circleMarker(p.latlng, {radius: 7, color: '#000', weight: 2, fillColor: '#ff0', fillOpacity: 0.9, interactive: false});
    hoverMarker.setLatLng(p.latlng);
    if (!map.hasLayer(hoverMarker)) hoverMarker.addTo(map);
}

// ---- elevation profiles under the map ----
// Horizontal distance on x (the page's one distance), height on y; the
// cursor and the map's hover mark follow each other.

var profiles = [];

function initProfiles() {
    if (typeof uPlot === 'undefined') return;
    for (var i = 0; i < track.length; i++) {
        var box = document.getElementById('profileChart' + i);
        if (box && track[i] && track[i].length > 1) drawProfile(i, box);
    }
    if (profiles.some(Boolean)) {
        map.on('mousemove', followTrackOnMap);
        map.on('mouseout', function () { profiles.forEach(function (u) { if (u) u.setCursor({left: -10, top: -10}); }); });
        window.addEventListener('resize', function () {
            profiles.forEach(function (u, i) {
                var box = document.getElementById('profileChart' + i);
                if (u && box) u.setSize(profileSize(box));
            });
        });
    }
}

function profileSize(box) {
    return {width: Math.max(200, box.clientWidth), height: Math.max(160, Math.min(220, Math.round(box.clientWidth / 3)))};
}

// Grade in percent over about 100 m around point idx.
function pointGrade(points, idx) {
    var a = idx, b = idx;
    while (a > 0 && points[idx].distance - points[a].distance < 0.05) a--;
    while (b < points.length - 1 && points[b].distance - points[idx].distance < 0.05) b++;
    var run = (points[b].distance - points[a].distance) * 1000;
    return run > 0 ? (points[b].height - points[a].height) / run * 100 : 0;
}

function profileMarks(i) {
    var list = document.getElementById('profileMarks' + i);
    if (!list) return [];
    return Array.prototype.map.call(list.querySelectorAll('li'), function (li) {
        return {km: +li.getAttribute('data-km'), name: li.textContent};
    });
}

function drawProfile(i, box) {
    var points = track[i];
    var xs = points.map(function (p) { return p.distance; });
    var ys = points.map(function (p) { return p.height; });
    var marks = profileMarks(i);
    var info = document.getElementById('profileInfo' + i);
    var options = L.extend(profileSize(box), {
        legend: {show: false},
        scales: {x: {time: false}},
        series: [{label: '距離 (km)'}, {label: '高度 (m)', stroke: '#2e7d32', width: 1.5, fill: '#2e7d3233'}],
        axes: [{values: function (u, splits) { return splits.map(function (v) { return v + ' km'; }); }},
               {size: 72, values: function (u, splits) { return splits.map(function (v) { return v + ' m'; }); }}],
        cursor: {drag: {x: false, y: false}, points: {size: 8}},
        hooks: {
            setCursor: [function (u) {
                var idx = u.cursor.idx;
                showHover(i, idx);
                if (info) info.textContent = idx == null ? '' : profileText(points, idx);
            }],
            draw: [function (u) { drawProfileMarks(u, marks); }],
            ready: [function (u) {
                u.over.addEventListener('mouseleave', function () { showHover(i, null); });
                // A finger on the profile moves the cursor as the mouse does.
                var touch = function (e) {
                    if (e.touches.length !== 1) return;
                    var r = u.over.getBoundingClientRect();
                    u.setCursor({left: e.touches[0].clientX - r.left, top: e.touches[0].clientY - r.top});
                };
                // Passive: a vertical swipe still scrolls the page.
                u.over.addEventListener('touchstart', touch, {passive: true});
                u.over.addEventListener('touchmove', touch, {passive: true});
            }]
        }
    });
    box.textContent = '';
    profiles[i] = new uPlot(options, [xs, ys], box);
}

function profileText(points, idx) {
    var p = points[idx];
    var parts = [p.distance.toFixed(2) + ' km', Math.round(p.height) + ' m'];
    if (isFinite(p.time)) parts.push(formatClock(p.time));
    parts.push('勾配 ' + pointGrade(points, idx).toFixed(1) + '%');
    return parts.join('　');
}

// Section points as thin lines with their names.
function drawProfileMarks(u, marks) {
    var ctx = u.ctx;
    ctx.save();
    ctx.strokeStyle = '#c62828';
    ctx.fillStyle = '#5d1a1a';
    ctx.lineWidth = 1;
    ctx.font = Math.round(11 * devicePixelRatio) + 'px sans-serif';
    marks.forEach(function (mark) {
        var x = Math.round(u.valToPos(mark.km, 'x', true));
        if (x < u.bbox.left || x > u.bbox.left + u.bbox.width) return;
        ctx.beginPath();
        ctx.moveTo(x, u.bbox.top);
        ctx.lineTo(x, u.bbox.top + u.bbox.height);
        ctx.stroke();
        ctx.fillText(mark.name, x + 3, u.bbox.top + 12 * devicePixelRatio);
    });
    ctx.restore();
}

// The track point nearest the mouse, when it lies within a few pixels.
var followPending = null;
var followScheduled = false;
function followTrackOnMap(e) {
    followPending = e.containerPoint;
    if (followScheduled) return;
    followScheduled = true;
    requestAnimationFrame(function () {
        followScheduled = false;
        var at = followPending;
        var best = null;
        profiles.forEach(function (u, i) {
            if (!u) return;
            var points = track[i];
            var target = map.containerPointToLatLng(at);
            var scale = Math.cos(target.lat * Math.PI / 180);
            var bestD = Infinity, bestK = -1;
            for (var k = 0; k < points.length; k++) {
                var dy = points[k].latlng.lat - target.lat, dx = (points[k].latlng.lng - target.lng) * scale;
                var d = dx * dx + dy * dy;
                if (d < bestD) { bestD = d; bestK = k; }
            }
            if (bestK < 0) return;
            var px = map.latLngToContainerPoint(points[bestK].latlng).distanceTo(at);
            if (px <= 12 && (!best || px < best.px)) best = {i: i, k: bestK, px: px};
        });
        profiles.forEach(function (u, i) {
            if (!u) return;
            if (best && best.i === i) {
                var p = track[i][best.k];
                u.setCursor({left: u.valToPos(p.distance, 'x'), top: u.valToPos(p.height, 'y')});
            } else if (u.cursor.idx != null) {
                u.setCursor({left: -10, top: -10});
            }
        });
    });
}

// ---- photo gallery and viewer ----

var galleryPhotos = [];
var viewer = null;

function initGallery() {
    var buttons = document.querySelectorAll('.photogallery .galleryphoto');
    galleryPhotos = Array.prototype.map.call(buttons, function (button, k) {
        var img = button.querySelector('img');
        button.addEventListener('click', function () { openViewer(k); });
        return {full: button.getAttribute('data-full'), small: img.getAttribute('src'), alt: img.getAttribute('alt')};
    });
}

// Index of the gallery photo whose small picture is this address, or -1.
function galleryIndexOf(address) {
    for (var k = 0; k < galleryPhotos.length; k++)
        if (galleryPhotos[k].small === address) return k;
    return -1;
}

function makeViewer() {
    var box = L.DomUtil.create('div', 'photoviewer', document.body);
    box.setAttribute('role', 'dialog');
    box.setAttribute('aria-modal', 'true');
    box.setAttribute('aria-label', '写真');
    box.tabIndex = -1;
    var img = L.DomUtil.create('img', 'viewerphoto', box);
    var caption = L.DomUtil.create('div', 'viewercaption', box);
    function button(cls, label, text, act) {
        var b = L.DomUtil.create('button', cls, box);
        b.type = 'button';
        b.setAttribute('aria-label', label);
        b.title = label;
        b.textContent = text;
        b.addEventListener('click', function (e) { e.stopPropagation(); act(); });
        return b;
    }
    button('viewerclose', '閉じる', '\u00d7', closeViewer);
    button('viewerprev', '前の写真', '\u2039', function () { stepViewer(-1); });
    button('viewernext', '次の写真', '\u203a', function () { stepViewer(1); });
    box.addEventListener('click', function (e) { if (e.target === box) closeViewer(); });
    box.addEventListener('keydown', function (e) {
        if (e.key === 'Escape') closeViewer();
        else if (e.key === 'ArrowLeft') stepViewer(-1);
        else if (e.key === 'ArrowRight') stepViewer(1);
        else return;
        e.preventDefault();
    });
    var touchX = null;
    box.addEventListener('touchstart', function (e) { touchX = e.touches.length === 1 ? e.touches[0].clientX : null; }, {passive: true});
    box.addEventListener('touchend', function (e) {
        if (touchX === null || !e.changedTouches.length) return;
        var dx = e.changedTouches[0].clientX - touchX;
        touchX = null;
        if (Math.abs(dx) > 40) stepViewer(dx < 0 ? 1 : -1);
    });
    return {box: box, img: img, caption: caption, index: 0, opener: null};
}

function openViewer(k) {
    if (!galleryPhotos[k]) return;
    if (!viewer) viewer = makeViewer();
    viewer.opener = document.activeElement;
    viewer.box.classList.add('open');
    showViewerPhoto(k);
    viewer.box.focus();
}

function showViewerPhoto(k) {
    var photo = galleryPhotos[k];
    viewer.index = k;
    viewer.img.src = photo.full;
    viewer.img.alt = photo.alt;
    viewer.caption.textContent = photo.alt + '（' + (k + 1) + ' / ' + galleryPhotos.length + '）';
}

function stepViewer(step) {
    if (!viewer || !galleryPhotos.length) return;
    showViewerPhoto((viewer.index + step + galleryPhotos.length) % galleryPhotos.length);
}

function closeViewer() {
    if (!viewer) return;
    viewer.box.classList.remove('open');
    if (viewer.opener && viewer.opener.focus) viewer.opener.focus();
}
