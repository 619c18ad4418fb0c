# Copies the map libraries of the published web page flat into one folder.
# The page generator copies every plain file of that folder into each page's
# companion folder, and the FTP upload sends only top-level files, so nothing
# may sit in a subfolder: leaflet.css is rewritten to point at the flat names.
#
#   cmake -DSOURCE_DIR=<repo> -DOUTPUT_DIR=<build>/bin/web -P CopyWebAssets.cmake

set(modules "${SOURCE_DIR}/node_modules")
if(NOT EXISTS "${modules}/leaflet/dist/leaflet.js" OR NOT EXISTS "${modules}/uplot/dist/uPlot.iife.min.js")
  message(WARNING "Web page libraries are missing (${modules}); run scripts/setup.sh (npm ci). "
                  "Published pages will have no map until then.")
  return()
endif()

file(MAKE_DIRECTORY "${OUTPUT_DIR}")

# Leaflet's images get a prefix so they cannot clash with a photo of the page.
set(leaflet_images layers.png layers-2x.png marker-icon.png marker-icon-2x.png marker-shadow.png)
foreach(image ${leaflet_images})
  file(COPY_FILE "${modules}/leaflet/dist/images/${image}" "${OUTPUT_DIR}/leaflet-${image}" ONLY_IF_DIFFERENT)
endforeach()

file(READ "${modules}/leaflet/dist/leaflet.css" css)
string(REPLACE "url(images/" "url(leaflet-" css "${css}")
# Written only when changed, so the copy stays as old as its content.
set(css_out "${OUTPUT_DIR}/leaflet.css")
set(old "")
if(EXISTS "${css_out}")
  file(READ "${css_out}" old)
endif()
if(NOT old STREQUAL css)
  file(WRITE "${css_out}" "${css}")
endif()

file(COPY_FILE "${modules}/leaflet/dist/leaflet.js" "${OUTPUT_DIR}/leaflet.js" ONLY_IF_DIFFERENT)
file(COPY_FILE "${modules}/uplot/dist/uPlot.iife.min.js" "${OUTPUT_DIR}/uPlot.iife.min.js" ONLY_IF_DIFFERENT)
file(COPY_FILE "${modules}/uplot/dist/uPlot.min.css" "${OUTPUT_DIR}/uPlot.min.css" ONLY_IF_DIFFERENT)
