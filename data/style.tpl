/* Style sheet of the published page. */

html, body {
    margin: 0;
    padding: 0;
}

body {
    font-family: "Noto Sans CJK JP", "Hiragino Kaku Gothic ProN", "Yu Gothic", Meiryo, sans-serif;
    font-size: 15px;
    line-height: 1.6;
    color: #222;
    background: #f4f5f2;
}

/* The generated width is the content's own; the padding lies outside it. */
#content {
    max-width: calc(100% - 24px);
    margin: 0 auto;
    padding: 12px;
    background: #fff;
}

h1 {
    font-size: 1.5em;
    margin: 0.2em 0 0.6em;
    padding-bottom: 0.2em;
    border-bottom: 3px solid #4a7a3a;
}

h2 {
    font-size: 1.25em;
    margin: 1.6em 0 0.6em;
    padding-left: 0.5em;
    border-left: 8px solid #4a7a3a;
}

h3 {
    font-size: 1.05em;
    margin: 1em 0 0.4em;
    color: #3b5d2e;
}

a {
    color: #1a5fa8;
}

/* Map and marker list side by side; the list goes below on narrow screens. */
.mapbox {
    display: flex;
    flex-wrap: wrap;
    gap: 0;
}

#map {
    max-width: 100%;
    flex: 0 1 auto;
    border: 1px solid #999;
    box-sizing: border-box;
}

#markerlistbox {
    box-sizing: border-box;
    overflow-y: auto;
    border: 1px solid #999;
    border-left: 0;
    background: #fafaf7;
}

.markerlist_header {
    padding: 4px 8px;
    font-weight: bold;
    color: #fff;
    background: #4a7a3a;
}

.markerlist {
    list-style: none;
    margin: 0;
    padding: 0;
}

.markerlist li a {
    display: block;
    padding: 4px 8px;
    border-bottom: 1px solid #e3e3dc;
    text-decoration: none;
    overflow-wrap: anywhere;
}

.markerlist li a:hover {
    background: #e8f0e0;
}

#gpxlinkbox {
    margin: 8px 0;
}

/* Track player */
.playroute {
    display: flex;
    flex-wrap: wrap;
    gap: 6px;
    margin: 10px 0;
}

.playbuttons {
    font: inherit;
    padding: 4px 10px;
    border: 1px solid #8a9a80;
    border-radius: 4px;
    background: #f1f5ec;
    cursor: pointer;
}

.playbuttons:hover {
    background: #dfe9d5;
}

.meterpanel {
    min-width: 9em;
    padding: 4px 8px;
    font-size: 13px;
    background: rgba(255, 255, 255, 0.92);
    border: 1px solid #888;
    border-radius: 4px;
}

.meterrow {
    display: flex;
    justify-content: space-between;
    gap: 8px;
}

.metername {
    color: #555;
}

.metervalue {
    font-variant-numeric: tabular-nums;
    font-weight: bold;
}

/* Marker popups */
.popupwindow {
    /*<PopupWindowWidth>*/
    max-width: calc(100vw - 80px);
    font-size: 13px;
    overflow-wrap: anywhere;
}

.popup_name {
    font-weight: bold;
    font-size: 14px;
    margin-bottom: 2px;
}

.popup_info {
    color: #555;
    margin-bottom: 4px;
}

.popup_photo {
    display: block;
    max-width: 100%;
    height: auto;
    margin: 4px 0;
}

.popup_link {
    display: inline-block;
    margin: 2px 0;
}

.tb-marker {
    background: none;
    border: 0;
}

.overviewmap {
    width: 150px;
    height: 150px;
    border: 2px solid #fff;
    box-shadow: 0 1px 4px rgba(0, 0, 0, 0.4);
}

.controls-small .leaflet-control-zoom a {
    width: 22px;
    height: 22px;
    line-height: 22px;
    font-size: 16px;
}

.controls-android .leaflet-control-zoom a {
    width: 44px;
    height: 44px;
    line-height: 44px;
    font-size: 26px;
}

/* Elevation profile and time-line charts */
.profilemap img {
    max-width: 100%;
    height: auto;
}

.timelineform select {
    font: inherit;
    padding: 2px 4px;
}

[id^="timeLine"] {
    max-width: calc(100% - 40px);
}

/* Analysis tables */
.loganalysis table,
.sectionanalysis table {
    border-collapse: separate;
    max-width: 100%;
}

.loganalysis,
.sectionanalysis {
    overflow-x: auto;
}

.itemname {
    padding: 3px 8px;
    color: #fff;
    background: #6d8f5d;
    white-space: nowrap;
}

.itemvalue {
    padding: 3px 10px;
    background: #eef3ea;
    text-align: right;
    white-space: nowrap;
}

.sectionanalysis th {
    padding: 3px 8px;
    color: #fff;
    background: #6d8f5d;
    font-weight: normal;
}

.sectionanalysis td {
    padding: 3px 8px;
    text-align: right;
    white-space: nowrap;
}

.point td {
    background: #eef3ea;
}

.interval td {
    color: #555;
    font-size: 0.9em;
}

td.place {
    text-align: left;
    font-weight: bold;
    white-space: normal;
}

/* Photo report */
.report img {
    float: left;
    max-width: 100%;
    height: auto;
    margin: 0 12px 8px 0;
}

.report h4 {
    margin: 0.3em 0;
}

.report p {
    margin: 0.2em 0;
}

.credit {
    margin-top: 2em;
    font-size: 12px;
    color: #888;
    text-align: right;
}

/* Phones */
@media (max-width: 700px) {
    body {
        font-size: 14px;
    }

    #content {
        padding: 6px;
        width: auto !important;
        max-width: none;
    }

    #map {
        width: 100% !important;
        height: 70vh !important;
    }

    #markerlistbox {
        width: 100% !important;
        height: auto !important;
        max-height: 220px;
        border-left: 1px solid #999;
        border-top: 0;
    }

    [id^="timeLine"] {
        width: auto !important;
        margin: 10px 0 !important;
    }

    .report img {
        float: none;
    }

    .itemname,
    .itemvalue {
        white-space: normal;
    }

    .overviewmap {
        width: 90px;
        height: 90px;
    }
}

/* The tour at a glance */
.toursummary {
    margin: 0 0 10px;
}

.toursummary dl {
    display: grid;
    grid-template-columns: repeat(auto-fill, minmax(7.5em, 1fr));
    gap: 6px;
    margin: 0;
}

.summaryitem {
    padding: 4px 8px;
    background: #eef3ea;
    border-radius: 4px;
}

.summaryitem dt {
    font-size: 12px;
    color: #555;
}

.summaryitem dd {
    margin: 0;
    font-weight: bold;
    font-variant-numeric: tabular-nums;
    white-space: nowrap;
}

.summarynote {
    margin: 4px 0 0;
    font-size: 12px;
    color: #666;
}

/* START and GOAL on the map */
.tb-end {
    background: none;
    border: 0;
}

.tb-end span {
    display: inline-block;
    padding: 1px 5px;
    font: bold 11px/1.4 sans-serif;
    color: #fff;
    border: 1px solid #fff;
    border-radius: 3px;
    box-shadow: 0 1px 3px rgba(0, 0, 0, 0.5);
    white-space: nowrap;
}

.tb-end.start span {
    background: #2e7d32;
}

.tb-end.goal span {
    background: #c62828;
}

/* Full-screen map */
.tb-fullscreen a {
    font-size: 18px;
    font-weight: bold;
}

#map.tb-fullscreen-on {
    position: fixed !important;
    inset: 0;
    width: 100% !important;
    height: 100% !important;
    z-index: 10000;
}

/* Touch: controls big enough for a finger */
@media (pointer: coarse) {
    .playbuttons,
    .timelineform select {
        min-height: 40px;
    }

    .leaflet-touch .leaflet-bar a {
        width: 40px;
        height: 40px;
        line-height: 40px;
    }
}

/* Words stay whole; only long addresses may break */
body {
    overflow-wrap: break-word;
    word-break: normal;
    line-break: strict;
}

/* Paper: map, summary, profile and tables on A4 */
@page {
    size: A4;
    margin: 12mm;
}

@media print {
    body {
        background: #fff;
        font-size: 10pt;
    }

    #content {
        width: auto !important;
        max-width: none;
        padding: 0;
    }

    #map {
        width: 100% !important;
        height: 120mm !important;
        page-break-inside: avoid;
        break-inside: avoid;
    }

    #markerlistbox,
    .playroute,
    .timelineform,
    [id^="timeLine"],
    .leaflet-control-container,
    #gpxlinkbox,
    .credit {
        display: none !important;
    }

    .toursummary,
    .profilemap,
    .loganalysis,
    .sectionanalysis tr {
        break-inside: avoid;
    }

    .loganalysis,
    .sectionanalysis {
        overflow: visible;
    }

    .profilemap img {
        max-width: 100%;
    }

    a {
        color: inherit;
        text-decoration: none;
    }
}

/* Interactive elevation profile under the map */
.elevationprofile {
    margin: 10px 0;
}

.profilechart {
    width: 100%;
    min-height: 120px;
}

.profileinfo {
    min-height: 1.6em;
    margin: 2px 0 0;
    font-size: 13px;
    font-variant-numeric: tabular-nums;
}

@media print {
    .elevationprofile {
        display: none;
    }
}

/* Photo gallery and its viewer */
.gallerygrid {
    display: grid;
    grid-template-columns: repeat(auto-fill, minmax(140px, 1fr));
    gap: 8px;
}

.gallerygrid figure {
    margin: 0;
}

.galleryphoto {
    display: block;
    width: 100%;
    padding: 0;
    border: 0;
    background: #eee;
    cursor: zoom-in;
}

.galleryphoto img {
    display: block;
    width: 100%;
    aspect-ratio: 4 / 3;
    object-fit: cover;
}

.gallerygrid figcaption {
    font-size: 12px;
    overflow-wrap: anywhere;
}

.photoviewer {
    display: none;
    position: fixed;
    inset: 0;
    z-index: 20000;
    background: rgba(0, 0, 0, 0.88);
    align-items: center;
    justify-content: center;
    flex-direction: column;
}

.photoviewer.open {
    display: flex;
}

.viewerphoto {
    max-width: calc(100vw - 24px);
    max-height: calc(100vh - 80px);
    object-fit: contain;
}

.viewercaption {
    margin-top: 8px;
    color: #fff;
    font-size: 14px;
    text-align: center;
}

.photoviewer button {
    position: absolute;
    min-width: 44px;
    min-height: 44px;
    font-size: 28px;
    color: #fff;
    background: rgba(0, 0, 0, 0.4);
    border: 0;
    border-radius: 4px;
    cursor: pointer;
}

.viewerclose {
    top: 8px;
    right: 8px;
}

.viewerprev {
    left: 8px;
    top: 50%;
}

.viewernext {
    right: 8px;
    top: 50%;
}

@media print {
    .photogallery,
    .photoviewer {
        display: none !important;
    }
}

/* Waypoints with a photo */
.tb-photo::after {
    content: "";
    position: absolute;
    top: -3px;
    right: -3px;
    width: 10px;
    height: 10px;
    border: 2px solid #fff;
    border-radius: 50%;
    background: #1a5fa8;
    box-shadow: 0 0 2px rgba(0, 0, 0, 0.6);
}

/* Kilometre marks */
.tb-km {
    background: none;
    border: 0;
}

.tb-km span {
    display: inline-block;
    transform: translate(-50%, -50%);
    min-width: 1.4em;
    padding: 0 3px;
    font: bold 11px/1.5 sans-serif;
    text-align: center;
    color: #333;
    background: #fff;
    border: 1.5px solid #333;
    border-radius: 9px;
}
