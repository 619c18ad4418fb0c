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
    var map = L.map(elementId, {zoomControl: false, doubleClickZoom: false});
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

function pointIcon(kind) {
    return L.divIcon({className: 'tb-point tb-' + kind, iconSize: kind === 'waypoint' ? [14, 14] : [10, 10]});
}

// Points on the map, each a draggable marker, optionally joined by a line.
// Every point keeps the label the program gave it (a name or a time).
function PointSet(map, kind, lineOptions) {
    this.map = map;
    this.kind = kind;
    this.points = [];  // {latlng, label, marker}
    this.line = lineOptions ? L.polyline([], lineOptions) : null;
    this.lineShown = false;
}

PointSet.prototype.add = function (lat, lng, label, removable) {
    var self = this;
    var point = {latlng: L.latLng(lat, lng), label: label};
    point.marker = L.marker(point.latlng, {draggable: true, icon: pointIcon(this.kind), autoPan: true,
                                           title: label === undefined ? '' : String(label)});
    point.marker.on('drag dragend', function () {
        point.latlng = point.marker.getLatLng();
        self.redrawLine();
    });
    if (removable) {
        point.marker.on('contextmenu', function () { self.remove(point); });
    }
    point.marker.addTo(this.map);
    this.points.push(point);
    return point;
};

PointSet.prototype.remove = function (point) {
    var i = this.points.indexOf(point);
    if (i < 0) return;
    this.map.removeLayer(point.marker);
    this.points.splice(i, 1);
    this.redrawLine();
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
    this.redrawLine();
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
