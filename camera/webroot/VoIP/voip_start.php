<?php
// A viewer asks for a voice call: the camera calls the request's address back on the viewer's voice
// port and answers its own ("succ=", "port=" or "reason=").
$user = str_replace(["\x01", "\r", "\n"], "", $_GET["UserID"] ?? "");
$port = str_replace(["\x01", "\r", "\n"], "", $_GET["port"] ?? "");
$socket = fsockopen("127.0.0.1", intval($_GET["PHPPort"] ?? 0), $errno, $error, 10);
if (!$socket) {
    echo "succ=false&reason=no camera\n";
    exit;
}
stream_set_timeout($socket, 30);
fwrite($socket, "\x01CS\x01" . $user . "\x01" . ($_GET["SkeyraIP"] ?? "") . "\x01" . $port . "\x01");
echo fgets($socket);
fclose($socket);
