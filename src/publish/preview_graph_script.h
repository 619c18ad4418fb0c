// The functions the window's graph tab calls in the map preview: the graph
// cursor's marker, the selected stretch and the track coloured by a value
// with its legend. Only the preview page has them; a published page never
// shows what the graph tab chose.
#pragma once

namespace tb {

// Put into the preview page as a script element. The functions need a global map built with
// Leaflet and do nothing without one; tbGraphCursor then returns false. tbGraph holds the single
// cursor, stretch, colour layer and legend. Each function removes its old layer before drawing, so
// repeated calls replace rather than stack. The cursor marker is made once and then moved, and the
// map pans only when it leaves the view. Legend texts go in through textContent and text nodes, so
// data.title and item.t are never parsed as markup.
inline constexpr const char* kPreviewGraphScript = R"js(<script>
var tbGraph = {cursor: null, stretch: null, colours: null, legend: null};
// Moves the graph cursor's marker to (lat, lon) with its label; keeps it in view.
function tbGraphCursor(lat, lon, label) {
    if (typeof map === 'undefined' || !map) return false;
    var at = L.latLng(lat, lon);
    if (!tbGraph.cursor) {
        tbGraph.cursor = L.circleMarker(at, {radius: 7, color: '#000000', weight: 2, fillColor: '#ffeb3b',
                                             fillOpacity: 1, interactive: false, pane: 'markerPane'}).addTo(map);
        tbGraph.cursor.bindTooltip('', {permanent: true, direction: 'top', offset: [0, -8], className: 'tb-graph-cursor'});
    }
    tbGraph.cursor.setLatLng(at);
    tbGraph.cursor.setTooltipContent(String(label || ''));
    if (!map.getBounds().contains(at)) map.panTo(at);
    return true;
}
function tbGraphCursorHide() {
    if (tbGraph.cursor) { tbGraph.cursor.remove(); tbGraph.cursor = null; }
}
// The stretch selected on the graph, drawn over the track; null clears it.
function tbGraphStretch(points) {
    if (tbGraph.stretch) { tbGraph.stretch.remove(); tbGraph.stretch = null; }
    if (!points || points.length < 2 || typeof map === 'undefined' || !map) return;
    tbGraph.stretch = L.polyline(points, {color: '#ff00ff', weight: 8, opacity: 0.6, interactive: false}).addTo(map);
}
// The track coloured by a value: {runs: [{c: '#rrggbb', p: [[lat, lon], ...]}], title: '...',
// legend: [{c: '#rrggbb', t: '...'}]}; null removes the colours and the legend.
function tbTrackColours(data) {
    if (tbGraph.colours) { tbGraph.colours.remove(); tbGraph.colours = null; }
    if (tbGraph.legend) { tbGraph.legend.remove(); tbGraph.legend = null; }
    if (!data || typeof map === 'undefined' || !map) return;
    tbGraph.colours = L.layerGroup();
    data.runs.forEach(function (r) {
        tbGraph.colours.addLayer(L.polyline(r.p, {color: r.c, weight: 6, opacity: 1, interactive: false}));
    });
    tbGraph.colours.addTo(map);
    var legend = L.control({position: 'bottomleft'});
    legend.onAdd = function () {
        var box = L.DomUtil.create('div', 'tb-graph-legend');
        box.style.cssText = 'background:#fff;padding:4px 6px;border:1px solid #888;font:12px sans-serif';
        var title = document.createElement('div');
        title.textContent = data.title;
        title.style.fontWeight = 'bold';
        box.appendChild(title);
        data.legend.forEach(function (item) {
            var row = document.createElement('div');
            var swatch = document.createElement('span');
            swatch.style.cssText = 'display:inline-block;width:14px;height:8px;margin-right:4px;background:' + item.c;
            row.appendChild(swatch);
            row.appendChild(document.createTextNode(item.t));
            box.appendChild(row);
        });
        return box;
    };
    tbGraph.legend = legend.addTo(map);
}
</script>
)js";

}  // namespace tb
