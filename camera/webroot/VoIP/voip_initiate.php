<?php
// The panel's cell asks the camera to initiate a talk with the viewer that holds the talk button: the
// request is left for the next remote status poll. The panel's own cell names no user; its login
// is "console".
$user = str_replace(["\x01", "\r", "\n"], "", $_GET["UserID"] ?? "console");
$socket = fsockopen("127.0.0.1", intval($_GET["PHPPort"] ?? 0), $errno, $error, 10);
if (!$socket) {
    echo "succ=false\n";
    exit;
}
stream_set_timeout($socket, 30);
fwrite($socket, "\x01CI\x01" . $user . "\x01" . ($_GET["SkeyraIP"] ?? "") . "\x01");
echo fgets($socket);
fclose($socket);
