#!/usr/bin/env bash
# The sale side walked through in the real application under Xvfb at
# 1366x768, by keyboard and mouse (xdotool), with a private tindrel-cloud:
# sign-in, two scanned products paid by Enter, the invoice and "Terminer", a
# serial product through the picker paid by Space, a sale put on hold, edited
# from the sale list and paid, a sale cancelled, a proforma saved and then
# confirmed from the proforma list. A picture after each step.
# Needs xdotool and ImageMagick's import (scripts/setup.sh installs them).
# Usage: bench/sale_flow/screenshots.sh [build folder] [output folder]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
out="${2:-$build/screenshots/sale_flow}"
cmake --build "$build" --target tindrel tindrel-cloud >/dev/null
mkdir -p "$out"
work=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
display=":$((100 + RANDOM % 400))"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

"$build/bin/tindrel-cloud" --data "$work/data" --db-port $port --auth-port $((port + 1)) \
    --storage-port $((port + 2)) --account-port $((port + 3)) >"$work/cloud.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do grep -q '^ready' "$work/cloud.log" && break; sleep 0.1; done

cat >"$work/settings.ini" <<EOF
[cloud]
apiKey=local
appId=tindrel-local
messagingSenderId=0
projectId=tindrel-local
databaseUrl=http://127.0.0.1:$port
storageBucket=tindrel-local.appspot.com
storageUrl=http://127.0.0.1:$((port + 2))
authUrl=http://127.0.0.1:$((port + 1))/identitytoolkit.googleapis.com
secureTokenUrl=http://127.0.0.1:$((port + 1))/securetoken.googleapis.com
accountServerUrl=http://127.0.0.1:$((port + 3))
bundleId=com.tindrel.app
EOF

# The shop: an owner account, its profile, three products (one with serial numbers).
curl -s -X POST "http://127.0.0.1:$((port + 1))/identitytoolkit.googleapis.com/v1/accounts:signUp?key=local" \
    -H 'Content-Type: application/json' \
    -d '{"email":"awa@boutique.ci","password":"secret123","returnSecureToken":true}' >"$work/signup.json"
uid=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['localId'])" "$work/signup.json")
token=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['idToken'])" "$work/signup.json")
product() { # key name code category stock price serials
    printf '"%s":{"productName":"%s","productCode":"%s","productCategory":"%s","productStock":"%s",' "$1" "$2" "$3" "$4" "$5"
    printf '"productSalePrice":"%s","productWholeSalePrice":"%s","productDealerPrice":"%s",' "$6" "$6" "$6"
    printf '"productPurchasePrice":"100","productContext":0,"serialNumber":[%s]}' "$7"
}
{
    printf '{"Personal Information":{"companyName":"Boutique Awa","invoiceCounter":5,"phoneNumber":"0700000000",'
    printf '"countryName":"Abidjan, Cocody","remainingShopBalance":1000},"Products":{'
    product p1 Cola A1 Boissons 10 500 ''
    printf ','
    product p2 Pain B2 Boulangerie 5 300 ''
    printf ','
    product p3 "Téléphone Itel A70" T5 "Téléphonie" 3 1250000 '"SN-1001","SN-1002","SN-1003"'
    printf '},"Categories":{"c1":{"categoryName":"Boissons"},"c2":{"categoryName":"Boulangerie"},'
    printf '"c3":{"categoryName":"Téléphonie"}}}'
} >"$work/seed.json"
curl -s -X PUT "http://127.0.0.1:$port/$uid.json?auth=$token" -d @"$work/seed.json" >/dev/null

Xvfb "$display" -screen 0 1366x768x24 >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY="$display"
mkdir -p "$work/home" && chmod 700 "$work/home"
HOME="$work/home" XDG_RUNTIME_DIR="$work/home" TINDREL_SETTINGS="$work/settings.ini" "$build/bin/tindrel" \
    >"$work/app.log" 2>&1 &
pids+=($!)
sleep 5
# The clicks below were measured on the window at 1366x820 placed 26 px above
# the screen's top; put it back there so they land where they were measured.
win=$(xdotool search --onlyvisible --name '^Tindrel$' | head -1)
xdotool windowsize "$win" 1366 820 windowmove "$win" 0 -26
sleep 1

shot() { import -window root "$out/$1.png" && echo "$out/$1.png"; }
click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
typeIn() { xdotool type --delay 30 "$1"; }

shot 01_login
click 1060 312 0.2 && typeIn "awa@boutique.ci"
click 1040 383 0.2 && typeIn "secret123" && xdotool key Return && sleep 6
click 108 129 3 # "Point de vente"
typeIn A1 && xdotool key Return && typeIn B2 && xdotool key Return && sleep 1
shot 02_pos_cart
click 448 714 2 # "Paiement"
typeIn 1000 && sleep 0.5
shot 03_payment
xdotool key Return && sleep 4
shot 04_invoice
click 840 740 3 # "Terminer"
shot 05_fresh_pos
click 1190 240 2 # the serial product's card
typeIn SN-1002 && xdotool key Return && sleep 0.5
shot 06_serial_picker
click 858 614 1.5 # "Soumettre"
click 448 714 2
typeIn 1250000 && xdotool key space && sleep 3
shot 07_printer_chooser
xdotool key Escape && sleep 2
typeIn A1 && xdotool key Return && sleep 0.5
shot 08_next_sale_scanned
click 448 714 2
typeIn 200 && click 557 359 5 # "En attente"
shot 09_sale_list_pending
click 1323 357 1 # the pending row's actions
click 1230 511 3  # "Modifier"
shot 10_sale_edit
click 520 695 2 # the edit's payment button
click 600 289 0.2 && xdotool key ctrl+a && typeIn 500
click 963 726 5 # "Soumettre"
shot 11_sale_list_paid
click 1323 461 1 # the first sale's actions
click 1256 623 1.5 # "Annuler la vente"
click 785 451 4    # "Confirmer l'annulation"
shot 12_sale_list_cancelled
click 108 129 3
typeIn B2 && xdotool key Return && typeIn B2 && xdotool key Return && sleep 0.5
click 279 714 3 # "Proforma"
shot 13_proforma_editor
click 1085 485 4 # "Enregistrer"
click 708 71 3   # "Proformas"
shot 14_proforma_list
click 1239 100 3 # confirm into a sale
typeIn 600 && xdotool key Return && sleep 4
shot 15_invoice_from_proforma
click 840 740 3
shot 16_pos_after_proforma_sale
echo "pictures in $out"
