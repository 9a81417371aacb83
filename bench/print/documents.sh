#!/usr/bin/env bash
# Pictures of the printed documents (a sale ticket, A4 invoices, a due
# receipt) rendered from their PDFs with pdftoppm.
# Usage: bench/print/documents.sh [build folder] [output folder]
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots/documents}"
cmake --build "$build" --target bench_documents >/dev/null
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build/bin/bench_documents" 200 1 "$out"
for pdf in "$out"/*.pdf; do
    pdftoppm -png -r 110 "$pdf" "${pdf%.pdf}"
done
echo "pictures in $out"
