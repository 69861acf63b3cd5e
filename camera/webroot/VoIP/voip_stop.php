<?php
// A viewer ends its voice call.
$user = str_replace(["\x01", "\r", "\n"], "", $_GET["UserID"] ?? "");
$socket = fsockopen("127.0.0.1", intval($_GET["PHPPort"] ?? 0), $errno, $error, 10);
if (!$socket) {
    echo "succ=false\n";
    exit;
}
stream_set_timeout($socket, 30);
fwrite($socket, "\x01CE\x01" . $user . "\x01" . ($_GET["SkeyraIP"] ?? "") . "\x01\x01");
echo fgets($socket);
fclose($socket);
