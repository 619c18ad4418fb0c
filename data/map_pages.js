// Shared by create_course.html and edit_on_map.html: the map with the same
// keyless tile sources as the published page, editable point lines, and the
// comma texts the program reads back.
'use strict';

// The desktop program gives the texts of its language (window.TB_TEXTS, keyed
// by the Japanese text); without them the pages stay Japanese.
function tbText(text) {
    var texts = window.TB_TEXTS;
    return texts && Object.prototype.hasOwnProperty.call(texts, text) ? texts[text] : text;
}
// The page's own texts: its title, text nodes and labelling attributes.
document.addEventListener('DOMContentLoaded', function () {
    if (!window.TB_TEXTS) return;
    if (window.TB_LANGUAGE) document.documentElement.lang = window.TB_LANGUAGE;
    document.title = tbText(document.title);
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
        var text = node.nodeValue.trim();
        if (text) node.nodeValue = node.nodeValue.replace(text, tbText(text));
    }
    ['title', 'placeholder', 'aria-label'].forEach(function (name) {
        document.querySelectorAll('[' + name + ']').forEach(function (element) {
            element.setAttribute(name, tbText(element.getAttribute(name)));
        });
    });
});

var TILE_SOURCES = [
    {id: 'osm', name: 'OpenStreetMap', url: 'https://tile.openstreetmap.org/{z}/{x}/{y}.png', maxZoom: 19,
     attribution: '&copy; <a href="https://www.openstreetmap.org/copyright" target="_blank">OpenStreetMap</a> contributors'},
    {id: 'std', name: tbText('地理院地図 標準'), url: 'https://cyberjapandata.gsi.go.jp/xyz/std/{z}/{x}/{y}.png', maxZoom: 18,
     attribution: tbText('<a href="https://maps.gsi.go.jp/development/ichiran.html" target="_blank">地理院タイル</a>')},
    {id: 'pale', name: tbText('地理院地図 淡色'), url: 'https://cyberjapandata.gsi.go.jp/xyz/pale/{z}/{x}/{y}.png', maxZoom: 18,
     attribution: tbText('<a href="https://maps.gsi.go.jp/development/ichiran.html" target="_blank">地理院タイル</a>')},
    {id: 'seamlessphoto', name: tbText('地理院地図 写真'), url: 'https://cyberjapandata.gsi.go.jp/xyz/seamlessphoto/{z}/{x}/{y}.jpg',
     maxZoom: 18, attribution: tbText('<a href="https://maps.gsi.go.jp/development/ichiran.html" target="_blank">地理院タイル</a>')}
];

// In the desktop program the tiles come through its disk cache, so that an
// area seen once shows without a network; published pages ask the services.
function tileUrl(url) {
    return window.TB_TILE_PROXY ? window.TB_TILE_PROXY + url.replace(/^https:\/\//, '') : url;
}
// The offline map (MBTiles) the desktop program was given, as one more layer.
function addOfflineLayer(layers) {
    if (!window.TB_MBTILES) return null;
    var layer = L.tileLayer(window.TB_MBTILES, {maxZoom: 19, maxNativeZoom: window.TB_MBTILES_MAXZOOM || 18,
                                                attribution: tbText('オフライン地図')});
    layers[tbText('オフライン地図 (MBTiles)')] = layer;
    return layer;
}

function makeMap(elementId) {
    var map = L.map(elementId, {zoomControl: false, doubleClickZoom: false, preferCanvas: true});
    // Lines under points, each on a canvas of its own: a dragged point then
    // repaints a few pixels of the points, and a changed line only the lines.
    map.createPane('tbLines').style.zIndex = 390;
    map.createPane('tbPoints').style.zIndex = 410;
    map.tbLineRenderer = L.canvas({pane: 'tbLines'});
    map.tbPointRenderer = L.canvas({pane: 'tbPoints'});
    var layers = {};
    TILE_SOURCES.forEach(function (source) {
        layers[source.name] = L.tileLayer(tileUrl(source.url), {maxZoom: source.maxZoom, attribution: source.attribution});
    });
    addOfflineLayer(layers);
    layers[TILE_SOURCES[0].name].addTo(map);
    L.control.layers(layers, null, {position: 'topright'}).addTo(map);
    L.control.zoom({position: 'topleft', zoomInTitle: tbText('拡大'), zoomOutTitle: tbText('縮小')}).addTo(map);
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

// All points of a set as one layer on the map's canvas: one painted circle
// copied to every point's place and a search over the projected points for the one under the
// mouse, so that a hundred thousand points draw and answer in a moment.
var PointCloud = L.Path.extend({
    options: {radius: 5, color: '#000', weight: 1, opacity: 1, fillOpacity: 1, bubblingMouseEvents: false},

    initialize: function (points, options) {
        L.setOptions(this, options);
        this._points = points;  // the set's own array of {latlng}
        this._xy = new Float64Array(0);
        this._pending = false;
    },

    _pad: function () { return this.options.radius + this.options.weight + this._clickTolerance(); },

    _project: function () {
        var map = this._map, points = this._points, n = points.length;
        var origin = map.getPixelOrigin(), zoom = map.getZoom();
        var xy = new Float64Array(2 * n);
        var minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
        for (var i = 0; i < n; i++) {
            var p = map.project(points[i].latlng, zoom);
            var x = xy[2 * i] = p.x - origin.x, y = xy[2 * i + 1] = p.y - origin.y;
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
        this._xy = xy;
        var pad = this._pad();
        this._pxBounds = n ? L.bounds([minX - pad, minY - pad], [maxX + pad, maxY + pad]) : undefined;
    },

    _update: function () {
        if (this._map) this._updatePath();
    },

    _empty: function () { return this._xy.length === 0; },

    // One circle painted once; every point is a copy of it.
    _sprite: function () {
        var o = this.options, scale = L.Browser.retina ? 2 : 1, size = 2 * (o.radius + o.weight + 1);
        if (this._spriteImage && this._spriteImage.size === size) return this._spriteImage;
        var canvas = document.createElement('canvas');
        canvas.width = canvas.height = size * scale;
        var g = canvas.getContext('2d');
        g.scale(scale, scale);
        g.beginPath();
        g.arc(size / 2, size / 2, o.radius, 0, Math.PI * 2, false);
        g.globalAlpha = o.fillOpacity;
        g.fillStyle = o.fillColor || o.color;
        g.fill();
        g.globalAlpha = o.opacity;
        g.lineWidth = o.weight;
        g.strokeStyle = o.color;
        g.stroke();
        return (this._spriteImage = {canvas: canvas, size: size});
    },

    _updatePath: function () {
        var renderer = this._renderer;
        if (!renderer._drawing || this._empty()) return;
        var ctx = renderer._ctx, xy = this._xy, sprite = this._sprite(), size = sprite.size, half = size / 2;
        var area = renderer._redrawBounds || renderer._bounds;
        // A point within a cell of one already drawn would not change the
        // picture: its circle lies under that one's all but a pixel or two.
        var cell = 2;
        var left = Math.floor(area.min.x - half), top = Math.floor(area.min.y - half);
        var width = Math.ceil((area.max.x + half - left) / cell) + 1, height = Math.ceil((area.max.y + half - top) / cell) + 1;
        var drawn = new Uint8Array(width * height);
        ctx.save();
        ctx.globalAlpha = 1;
        for (var i = 0; i < xy.length; i += 2) {
            var x = xy[i], y = xy[i + 1];
            var cx = Math.floor((x - left) / cell), cy = Math.floor((y - top) / cell);
            if (cx < 0 || cy < 0 || cx >= width || cy >= height || drawn[cy * width + cx]) continue;
            drawn[cy * width + cx] = 1;
            ctx.drawImage(sprite.canvas, x - half, y - half, size, size);
        }
        ctx.restore();
    },

    _containsPoint: function (p) { return this.indexAt(p) >= 0; },

    // The point at a layer pixel: the nearest, the later one of equals; -1 for none.
    indexAt: function (p) {
        var xy = this._xy, reach = this._pad(), best = -1, bestDistance = reach * reach;
        for (var i = 0; i < xy.length; i += 2) {
            var dx = xy[i] - p.x, dy = xy[i + 1] - p.y, d = dx * dx + dy * dy;
            if (d <= bestDistance) {
                bestDistance = d;
                best = i / 2;
            }
        }
        return best;
    },

    // Point i moved: only the area around its old and new place is redrawn.
    movePoint: function (i) {
        if (!this._map || 2 * i + 1 >= this._xy.length) return;
        var renderer = this._renderer, pad = this._pad() + 1;
        var p = this._map.latLngToLayerPoint(this._points[i].latlng);
        var old = L.point(this._xy[2 * i], this._xy[2 * i + 1]);
        this._xy[2 * i] = p.x;
        this._xy[2 * i + 1] = p.y;
        this._pxBounds.extend(p.subtract([pad, pad])).extend(p.add([pad, pad]));
        renderer._redrawBounds = renderer._redrawBounds || L.bounds(old, old);
        [old, p].forEach(function (q) {
            renderer._redrawBounds.extend(q.subtract([pad, pad])).extend(q.add([pad, pad]));
        });
        renderer._redrawRequest = renderer._redrawRequest || L.Util.requestAnimFrame(renderer._redraw, renderer);
    },

    // Points came or went: all are projected again, once a frame.
    changed: function () {
        if (this._pending) return;
        this._pending = true;
        var self = this;
        L.Util.requestAnimFrame(function () {
            self._pending = false;
            self.redraw();
        });
    }
});

// Lines of more points than this follow a drag only when it ends.
var LIVE_LINE_LIMIT = 5000;

var POINT_STYLES = {
    waypoint: {radius: 7, fillColor: '#0ff'},
    route: {radius: 5, fillColor: '#36f'},
    track: {radius: 5, fillColor: '#f33'}
};

function escapeHtml(text) {
    return text.replace(/[&<>"']/g, function (c) {
        return {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'}[c];
    });
}

// Points on the map, each draggable, optionally joined by a line. Every
// point keeps the label the program gave it (a name or a time).
function PointSet(map, kind, lineOptions) {
    var self = this;
    this.map = map;
    this.kind = kind;
    this.points = [];  // {latlng, label, removable}
    var lineStyle = lineOptions && L.extend({interactive: false, renderer: map.tbLineRenderer}, lineOptions);
    this.line = lineOptions ? L.polyline([], lineStyle) : null;
    // A long line follows a drag only at its end; meanwhile this short one
    // joins the dragged point to its neighbours.
    this.band = lineOptions ? L.polyline([], lineStyle) : null;
    this.lineShown = false;
    this.dragging = null;
    this.removed = null;  // called after a point was taken away
    // A click on a point is the point's, not the map's (which would add one).
    this.cloud = new PointCloud(this.points, L.extend({renderer: map.tbPointRenderer}, POINT_STYLES[kind]))
        .addTo(map);
    this.tooltip = L.tooltip({direction: 'top', offset: [0, -6]});
    this.tooltipIndex = -1;
    this.cloud.on({
        mousedown: function (e) { self.startDrag(self.cloud.indexAt(e.layerPoint), e); },
        click: function () {},
        mousemove: function (e) { self.showLabel(self.dragging ? -1 : self.cloud.indexAt(e.layerPoint)); },
        mouseout: function () { self.showLabel(-1); },
        contextmenu: function (e) {
            var point = self.points[self.cloud.indexAt(e.layerPoint)];
            if (point && point.removable) self.remove(point);
        }
    });
}

PointSet.prototype.showLabel = function (index) {
    if (index === this.tooltipIndex) return;
    this.tooltipIndex = index;
    var point = this.points[index];
    if (!point || point.label === undefined || point.label === '') {
        this.map.closeTooltip(this.tooltip);
        return;
    }
    this.tooltip.setLatLng(point.latlng).setContent(escapeHtml(String(point.label)));
    this.map.openTooltip(this.tooltip);
};

PointSet.prototype.add = function (lat, lng, label, removable) {
    var point = {latlng: L.latLng(lat, lng), label: label, removable: !!removable};
    this.points.push(point);
    this.cloud.changed();
    this.lineChanged();
    return point;
};

// A point follows the mouse from a press on it until the button is let go;
// the map does not pan meanwhile.
PointSet.prototype.startDrag = function (index, e) {
    var original = e.originalEvent;
    var point = this.points[index];
    if (!point || (original && original.button !== 0)) return;
    if (original) L.DomEvent.preventDefault(original);
    var self = this, map = this.map;
    var panning = map.dragging.enabled();
    if (panning) map.dragging.disable();
    this.showLabel(-1);
    this.dragging = point;
    var band = this.lineShown && this.points.length > LIVE_LINE_LIMIT ? this.band : null;
    var neighbours = function () {
        return [self.points[index - 1], point, self.points[index + 1]]
            .filter(function (p) { return p; }).map(function (p) { return p.latlng; });
    };
    if (band) band.setLatLngs(neighbours()).addTo(map);
    // The document's moves: the map's own go to the point under the mouse.
    var move = function (ev) {
        point.latlng = map.mouseEventToLatLng(ev);
        self.cloud.movePoint(index);
        if (band) band.setLatLngs(neighbours());
        else self.lineChanged();
    };
    var up = function (ev) {
        move(ev);
        if (band) band.remove();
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
    this.showLabel(-1);
    this.points.splice(i, 1);
    this.cloud.changed();
    this.lineChanged();
    if (this.removed) this.removed();
};

PointSet.prototype.removeLast = function () {
    if (this.points.length > 0) this.remove(this.points[this.points.length - 1]);
};

PointSet.prototype.clear = function () {
    this.showLabel(-1);
    this.points.length = 0;
    this.cloud.changed();
    this.lineChanged();
};

PointSet.prototype.showLine = function () {
    if (!this.line) return;
    this.lineShown = true;
    this.line.addTo(this.map);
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
