// Shared by create_course.html and edit_on_map.html: the map with the same
// keyless tile sources as the published page, editable point lines, and the
// comma texts the program reads back.
'use strict';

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

function makeMap(elementId) {
    var map = L.map(elementId, {zoomControl: false, doubleClickZoom: false, preferCanvas: true});
    var layers = {};
    TILE_SOURCES.forEach(function (source) {
        layers[source.name] = L.tileLayer(source.url, {maxZoom: source.maxZoom, attribution: source.attribution});
    });
    layers[TILE_SOURCES[0].name].addTo(map);
    L.control.layers(layers, null, {position: 'topright'}).addTo(map);
    L.control.zoom({position: 'topleft', zoomInTitle: '拡大', zoomOutTitle: '縮小'}).addTo(map);
    L.control.scale({imperial: false}).addTo(map);
    // Japan until the program shows its own area.
    map.setView([36.0, 138.0], 5);
    return map;
}

// A field that survives blanks, commas and quotes in the program's list rules.
function commaQuoted(text) {
    return '"' + String(text === undefined || text === null ? '' : text).replace(/"/g, '""') + '"';
}

// Latitude and longitude as the program stores them: a point dragged over
// the date line onto a neighbouring copy of the world comes back within +-180.
function storedPosition(latlng) {
    var w = latlng.wrap();
    return {lat: Math.max(-90, Math.min(90, w.lat)), lng: w.lng};
}

// Every point is a circle on one shared canvas: tens of thousands of them
// draw in a moment, where one page element each would take minutes.
var POINT_STYLES = {
    waypoint: {radius: 7, color: '#000', weight: 1, fillColor: '#0ff', fillOpacity: 1},
    route: {radius: 5, color: '#000', weight: 1, fillColor: '#36f', fillOpacity: 1},
    track: {radius: 5, color: '#000', weight: 1, fillColor: '#f33', fillOpacity: 1}
};

// Points on the map, each a draggable circle, optionally joined by a line.
// Every point keeps the label the program gave it (a name or a time).
function PointSet(map, kind, lineOptions) {
    var self = this;
    this.map = map;
    this.kind = kind;
    this.points = [];  // {latlng, label, marker}
    this.line = lineOptions ? L.polyline([], L.extend({interactive: false}, lineOptions)) : null;
    this.lineShown = false;
    // A click on a point is the point's, not the map's (which would add one).
    this.style = L.extend({bubblingMouseEvents: false}, POINT_STYLES[kind]);
    this.tooltip = L.tooltip({direction: 'top', offset: [0, -6]});
    this.handlers = {
        mousedown: function (e) { self.startDrag(e.target.tbPoint, e); },
        click: function () {},
        mouseover: function (e) {
            var label = e.target.tbPoint.label;
            if (label === undefined || label === '' || self.dragging) return;
            self.tooltip.setLatLng(e.target.getLatLng()).setContent(escapeHtml(String(label)));
            self.map.openTooltip(self.tooltip);
        },
        mouseout: function () { self.map.closeTooltip(self.tooltip); }
    };
    this.removeHandler = function (e) { self.remove(e.target.tbPoint); };
}

function escapeHtml(text) {
    return text.replace(/[&<>"']/g, function (c) {
        return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c];
    });
}

PointSet.prototype.add = function (lat, lng, label, removable) {
    var point = {latlng: L.latLng(lat, lng), label: label};
    point.marker = L.circleMarker(point.latlng, this.style);
    point.marker.tbPoint = point;
    point.marker.on(this.handlers);
    if (removable) point.marker.on('contextmenu', this.removeHandler);
    point.marker.addTo(this.map);
    this.points.push(point);
    this.lineChanged();
    return point;
};

// A point follows the mouse from a press on it until the button is let go;
// the map does not pan meanwhile.
PointSet.prototype.startDrag = function (point, e) {
    var original = e.originalEvent;
    if (!point || (original && original.button !== 0)) return;
    if (original) L.DomEvent.preventDefault(original);
    var self = this, map = this.map;
    var panning = map.dragging.enabled();
    if (panning) map.dragging.disable();
    map.closeTooltip(this.tooltip);
    this.dragging = point;
    // The document's moves: the map's own may go to the point under the mouse.
    var move = function (ev) {
        point.latlng = map.mouseEventToLatLng(ev);
        point.marker.setLatLng(point.latlng);
        self.lineChanged();
    };
    var up = function (ev) {
        move(ev);
        self.redrawLine();
        L.DomEvent.off(document, 'mousemove', move);
        L.DomEvent.off(document, 'mouseup', up);
        self.dragging = null;
        if (panning) map.dragging.enable();
    };
    L.DomEvent.on(document, 'mousemove', move);
    L.DomEvent.on(document, 'mouseup', up);
};

PointSet.prototype.remove = function (point) {
    var i = this.points.indexOf(point);
    if (i < 0) return;
    this.map.closeTooltip(this.tooltip);
    this.map.removeLayer(point.marker);
    this.points.splice(i, 1);
    this.lineChanged();
};

PointSet.prototype.removeLast = function () {
    if (this.points.length > 0) this.remove(this.points[this.points.length - 1]);
};

PointSet.prototype.clear = function () {
    while (this.points.length > 0) this.removeLast();
};

PointSet.prototype.showLine = function () {
    if (!this.line) return;
    this.lineShown = true;
    this.line.addTo(this.map);
    // Under the points, so they stay where a press finds them.
    this.line.bringToBack();
    this.redrawLine();
};

// Many changes in a row (a loop of adds, a drag) redraw the line once a frame.
PointSet.prototype.lineChanged = function () {
    if (!this.lineShown || this.linePending) return;
    var self = this;
    this.linePending = true;
    L.Util.requestAnimFrame(function () {
        self.linePending = false;
        self.redrawLine();
    });
};

PointSet.prototype.redrawLine = function () {
    if (this.line && this.lineShown) this.line.setLatLngs(this.points.map(function (p) { return p.latlng; }));
};

PointSet.prototype.count = function () { return this.points.length; };

// "label,lat,lng" with the label quoted; "" for an index outside the set.
PointSet.prototype.labelled = function (index) {
    var p = this.points[index];
    if (!p) return '';
    var at = storedPosition(p.latlng);
    return commaQuoted(p.label) + ',' + at.lat + ',' + at.lng;
};

PointSet.prototype.position = function (index) {
    var p = this.points[index];
    if (!p) return '';
    var at = storedPosition(p.latlng);
    return at.lat + ',' + at.lng;
};
